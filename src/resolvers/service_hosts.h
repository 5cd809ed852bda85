#pragma once

// The services' hosts, in one place.

#include <string_view>

namespace quelvo::hosts {

// Share links that the Douyin app puts into its share messages.
inline constexpr std::string_view kDouyinShortLink = "v.douyin.com";
// The item-info endpoint that answers JSON for item ids.
inline constexpr std::string_view kDouyinItemInfo = "www.iesdouyin.com";
// Xigua Video web links.
inline constexpr std::string_view kXiguaWeb = "ixigua.com";
// The article-information endpoint that answers JSON for Xigua items.
inline constexpr std::string_view kXiguaArticleInfo = "ib.365yg.com";

}  // namespace quelvo::hosts
