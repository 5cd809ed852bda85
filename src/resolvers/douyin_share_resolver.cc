/*
 * Turns a share address into a result block. The page fetched from the share address, with
 * noRedirect set, gives the item id between "video/" and "/?". That id's item info is then fetched
 * as JSON, and its video address, title and music address make the block.
 */
#include "resolvers/douyin_share_resolver.h"

#include "download/result_block.h"
#include "http/inet_fetch.h"
#include "http/request_object_fetch.h"
#include "resolvers/item_info.h"
#include "script/json_document.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/literals.h"

namespace quelvo {

Text DouyinShareResolver(HttpClient& client, const Text& shareAddress) {
  JsonDocument document;
  const Text redirectPage = bytesToText(InetFetch(client, shareAddress, /*noRedirect=*/true));
  const Text itemId = textBetween(redirectPage, Text("video/"), Text("/?"));
  const Text body = utf8ToText(RequestObjectFetch(client, itemInfoAddress(itemId)));
  // A body that is not JSON gives kShareFailure, not the empty text.
  if (!document.load(body)) return kShareFailure;
  const Text videoAddress = document.getText(Text(kItemVideoPath));
  const Text title = document.getText(Text(kItemTitlePath));
  const Text musicAddress = document.getText(Text(kItemMusicPath));
  return makeResultBlock(title, videoAddress, musicAddress);
}

}  // namespace quelvo
