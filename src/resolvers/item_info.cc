/*
 * Joins the scheme, the item-info host, the fixed path and the query into the item-info request
 * address.
 */
#include "resolvers/item_info.h"

#include "resolvers/service_hosts.h"

namespace quelvo {

Text itemInfoAddress(const Text& itemText) {
  return Text("https://") + hosts::kDouyinItemInfo + "/web/api/v2/aweme/iteminfo/" + "?" +
         "item_ids=" + itemText;
}

}  // namespace quelvo
