#pragma once

// Real HTTP and HTTPS servers on 127.0.0.1 for end-to-end tests, and the pieces around them.
//
//   LoopbackServer: a cpp-httplib server (plain, or TLS with a certificate of
//     test_certificates.h) on a free port, serving on its own thread. On Windows, TLS is served
//     by the TLS front (tls_front.h) in front of the plain server, and port() is the front's.
//     Register handlers with on() before start(); every request that reaches a handler is recorded
//     first (method, path, query, headers, body), so requests() holds it by the time the client has
//     its answer. Headers come as a map: for the exact bytes and order of a request use
//     RawHttpServer.
//   RawHttpServer: a plain socket server that records each request's raw bytes and answers with
//     canned bytes chosen per request, then can keep the connection open without sending more
//     (a stall) before closing it. One request per connection, one connection at a time.
//   closedLoopbackPort(): a loopback port that nothing listens on.
//   routeToLoopback(): the route that sends a real host name's connections to a loopback server,
//     for a client's TransportConfig, so addresses, Host lines and certificate names stay the
//     real ones.
//
// Every wait here is bounded; destructors stop the servers and join their threads.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/http_transport.h"

namespace httplib {
class Server;
struct Request;
struct Response;
}  // namespace httplib

namespace quelvo::testing {

struct TestCertificate;

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string version;
  // The query parameters as the server decoded them.
  std::multimap<std::string, std::string> params;
  // Names as received; httplib looks them up without regard to case.
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;

  // The first value of a header (name compared without regard to case), or "".
  std::string header(std::string_view name) const;
  // How many headers of that name arrived.
  int headerCount(std::string_view name) const;
};

class LoopbackServer {
 public:
  using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

  // A plain HTTP server, or HTTPS with the given certificate and key.
  LoopbackServer();
  explicit LoopbackServer(const TestCertificate& certificate);
  ~LoopbackServer();
  LoopbackServer(const LoopbackServer&) = delete;
  LoopbackServer& operator=(const LoopbackServer&) = delete;

  // method is "GET" (which also serves HEAD), "POST", "PUT", "DELETE", "OPTIONS" or "PATCH";
  // pattern is an httplib path pattern (a regular expression).
  void on(const std::string& method, const std::string& pattern, Handler handler);
  // The underlying server, for anything else (set before start()).
  httplib::Server& server();

  // Binds a free port on 127.0.0.1 and serves on a thread; false when that failed.
  bool start();
  void stop();

  int port() const { return port_; }
  bool secure() const { return secure_; }
  // "http(s)://host:port" followed by path.
  std::string url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
  // The route of host (at the scheme's default port, or the given one) to this server.
  [[nodiscard]] platform::HostRoute route(const std::string& host, int port = 0) const;

  std::vector<RecordedRequest> requests() const;
  RecordedRequest lastRequest() const;

 private:
  void record(const httplib::Request& request);

  std::unique_ptr<httplib::Server> server_;
  bool secure_ = false;
  int port_ = 0;
  // The Windows build's TLS comes from a front outside the process (support/tls_front.h): which
  // certificate it serves, and the connection that keeps its listener open.
  std::string frontCertificate_;
  std::intptr_t frontControl_ = -1;
  std::thread thread_;
  mutable std::mutex mutex_;
  std::vector<RecordedRequest> requests_;
};

// A TLS server (with the test server certificate) whose downPath answers a redirect, with
// downBody, to finalPath on a plain server, which answers finalBody: what a fetch does with a
// redirect that leaves https. More routes may be added to either server before start().
class DowngradeRedirect {
 public:
  DowngradeRedirect(std::string downPath, std::string downBody, std::string finalPath,
                    std::string finalBody);
  bool start() { return plain.start() && secure.start(); }

  LoopbackServer plain;
  LoopbackServer secure;
};

struct RawReply {
  // Sent as it is once the request has been read.
  std::string bytes;
  // Then the connection stays open, silent, this long (or until the client goes), and closes.
  std::chrono::milliseconds holdOpen{0};
};

class RawHttpServer {
 public:
  // Chooses the reply from the raw request (header and body, as far as Content-Length says).
  using Responder = std::function<RawReply(const std::string& request)>;

  explicit RawHttpServer(Responder responder);
  // The same reply to every request.
  explicit RawHttpServer(RawReply reply);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  int port() const { return port_; }
  bool listening() const { return listenFd_ != -1; }
  std::string url(std::string_view path = "/", std::string_view host = "127.0.0.1") const;
  [[nodiscard]] platform::HostRoute route(const std::string& host, int port = 80) const;

  std::vector<std::string> requests() const;
  // The last request's raw bytes, "" when none came.
  std::string lastRequest() const;
  void stop();

 private:
  void serve();
  void answer(std::intptr_t connection);

  Responder responder_;
  std::intptr_t listenFd_ = -1;  // a net::Socket (support/sockets.h)
  int port_ = 0;
  std::thread thread_;
  std::atomic_bool stopping_{false};
  mutable std::mutex mutex_;
  std::vector<std::string> requests_;
};

// A port on 127.0.0.1 with nothing listening on it.
int closedLoopbackPort();

// The route of host:port to 127.0.0.1:loopbackPort.
[[nodiscard]] platform::HostRoute routeToLoopback(const std::string& host, int port,
                                                  int loopbackPort);

// The reply bytes "HTTP/1.1 <status line>", the header lines, Content-Length of the body
// (unless a header already names one), "Connection: close", the empty line and the body.
std::string rawResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                        std::string_view body);

}  // namespace quelvo::testing
