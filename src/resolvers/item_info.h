#pragma once

// The Douyin item-info endpoint, shared by the two Douyin resolvers.

#include <string_view>

#include "text/text.h"

namespace quelvo {

// "https://" + the item-info host + "/web/api/v2/aweme/iteminfo/?item_ids=" + the item text as it
// is: not trimmed, not checked, not percent-encoded.
Text itemInfoAddress(const Text& itemText);

// Where the answer holds the item's video address, title and music address.
inline constexpr std::string_view kItemVideoPath =
    "['item_list'][0].video['play_addr']['url_list'][0]";
inline constexpr std::string_view kItemTitlePath = "['item_list'][0].desc";
inline constexpr std::string_view kItemMusicPath =
    "['item_list'][0].music['play_url']['url_list'][0]";

}  // namespace quelvo
