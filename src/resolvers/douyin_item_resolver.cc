#include "resolvers/douyin_item_resolver.h"

#include "download/result_block.h"
#include "http/request_object_fetch.h"
#include "http/win_http_fetch.h"
#include "resolvers/item_info.h"
#include "script/json_document.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/replace.h"

namespace quelvo {
namespace {

// The browser of an Android phone: the play address answers it with a redirect page.
constexpr std::string_view kAndroidUserAgentLine =
    "User-Agent: Mozilla/5.0 (Linux; U; Android 8.1.0; zh-cn; Redmi 6 Pro Build/OPM1.171019.019) "
    "AppleWebKit/537.36 (KHTML, like Gecko) Version/4.0 Chrome/61.0.3163.128 Mobile "
    "Safari/537.36 XiaoMi/MiuiBrowser/9.8.7";

}  // namespace

Text resolveRedirect(HttpClient& client, const Text& address) {
  const Text body = WinHttpFetch(client, address, Text(kAndroidUserAgentLine));
  return textBetween(body, Text("href=\""), Text("\">Found"));
}

Text DouyinItemResolver(HttpClient& client, const Text& itemText) {
  JsonDocument document;
  const Text body = utf8ToText(RequestObjectFetch(client, itemInfoAddress(itemText)));
  if (!document.load(body)) return Text();
  const Text playAddress = document.getText(Text(kItemVideoPath));
  // The watermarked rendition's address names "playwm"; the same address with "play" is the
  // clean one.
  const Text videoAddress = resolveRedirect(
      client, replaceText(playAddress, Text("playwm"), Text("play"), 1, kAllOccurrences,
                          /*caseSensitive=*/true));
  const Text title = document.getText(Text(kItemTitlePath));
  const Text musicAddress = document.getText(Text(kItemMusicPath));
  return makeResultBlock(title, videoAddress, musicAddress);
}

}  // namespace quelvo
