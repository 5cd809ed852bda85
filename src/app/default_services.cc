// The real resolvers, kept in their own file so that a program that supplies its own services
// does not pull them in.

#include "app/link_dispatcher.h"
#include "resolvers/douyin_item_resolver.h"
#include "resolvers/douyin_share_resolver.h"
#include "resolvers/xigua_resolver.h"

namespace quelvo {

Resolvers Resolvers::real(HttpClient& client) {
  return {[&client](const Text& text) { return DouyinShareResolver(client, text); },
          [&client](const Text& text) { return DouyinItemResolver(client, text); },
          [&client](const Text& text) { return XiguaResolver(client, text); }};
}

}  // namespace quelvo
