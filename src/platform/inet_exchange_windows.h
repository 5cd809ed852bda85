#pragma once

// Exchanges over WinInet, for the Windows transport (http_transport_windows.cc). WinInet reads a
// body straight into the caller's buffer, where WinHTTP under Wine copies every body through a
// buffer of 8 KB of its own, one socket read each; large media bodies come several times faster
// this way. The rest of an exchange is the same as over WinHTTP and is shared with it
// (http_exchange_windows.h): the lines and their order, the cookies in the transport's own store
// (WinInet's own store, which is per user and kept on disk, is switched off), the redirects, the
// routes and the certificate check. This header includes neither stack's header: the two clash.

#include <memory>

#include "platform/http_exchange_windows.h"
#include "platform/http_transport.h"

namespace quelvo::platform {

class InetExchanger {
 public:
  // nullptr when WinInet cannot be set up.
  [[nodiscard]] static std::unique_ptr<InetExchanger> create();

  virtual ~InetExchanger() = default;
  // One exchange without a proxy, as HttpTransport::exchange, of a request planned for it; may be
  // called from several threads.
  [[nodiscard]] virtual HttpResponse exchange(const HttpRequest& request,
                                              windows_http::ExchangePlan& plan,
                                              const windows_http::ExchangeContext& context) = 0;
};

}  // namespace quelvo::platform
