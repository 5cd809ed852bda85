#include "app/link_dispatcher.h"

#include <string>

#include "resolvers/douyin_item_resolver.h"
#include "resolvers/douyin_share_resolver.h"
#include "resolvers/service_hosts.h"
#include "resolvers/xigua_resolver.h"
#include "text/find.h"
#include "text/number.h"

namespace quelvo {

namespace {

// Writes a resolver's result and, with auto download on, starts a worker for it. The write runs
// the nested dispatcher before the check box is looked at.
void putResult(DispatchHost& host, const Text& result) {
  host.writeBox(result);
  if (host.autoDownload()) {
    host.startDownload();
  }
}

}  // namespace

Resolvers Resolvers::real(HttpClient& client) {
  return {[&client](const Text& text) { return DouyinShareResolver(client, text); },
          [&client](const Text& text) { return DouyinItemResolver(client, text); },
          [&client](const Text& text) { return XiguaResolver(client, text); }};
}

void LinkDispatcher(DispatchHost& host, const Resolvers& resolvers) {
  Text working = host.boxText();

  if (findNoCase(working, Text(hosts::kDouyinShortLink), 1) != kNotFound) {
    // The space guarantees a right marker after the link, so the address runs to the end of the
    // link even when the link ends the message.
    working += " ";
    const Text shareAddress = Text("http") + textBetween(working, Text("http"), Text(" "));
    working = resolvers.share(shareAddress);
    putResult(host, working);
  }

  // The box is read again: after a share link this is the result just written, so a message that
  // begins with a number is not taken for an item id as well.
  if (textToNumber(host.boxText()) - 1 > kItemIdTolerance) {
    working = resolvers.item(working);
    putResult(host, working);
  }

  if (findNoCase(working, Text(hosts::kXiguaWeb), 1) != kNotFound) {
    working = resolvers.xigua(working);
    putResult(host, working);
  }
}

}  // namespace quelvo
