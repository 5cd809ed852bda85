#include "support/loopback_server.h"

#include <httplib.h>

#include <cctype>
#include <iostream>

#include "support/sockets.h"
#include "support/test_certificates.h"
#ifdef _WIN32
#include "support/tls_front.h"
#endif

namespace quelvo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Byte-wise ASCII comparison; strings of different length never match, so "Content-Length" equals
// "content-length" but not "content-length ".
bool sameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i]))) {
      return false;
    }
  }
  return true;
}

// Where the header ends and how long the body is, once the header is complete.
bool requestComplete(const std::string& data) {
  // A TLS handshake (a client that takes this plain server for a secure one) is answered at once:
  // no request header will ever end it.
  constexpr char kTlsHandshakeRecord = 0x16;
  if (!data.empty() && data.front() == kTlsHandshakeRecord) return true;
  // Without the blank line that ends the header, the request is still arriving.
  const std::size_t end = data.find("\r\n\r\n");
  if (end == std::string::npos) return false;
  std::size_t length = 0;
  // Skips the request line; header lines run from here up to end, and each one ends in CRLF
  // because end itself is a CRLF.
  std::size_t lineStart = data.find("\r\n") + 2;
  while (lineStart < end) {
    const std::size_t lineEnd = data.find("\r\n", lineStart);
    const std::string_view line(data.data() + lineStart, lineEnd - lineStart);
    const std::size_t colon = line.find(':');
    if (colon != std::string_view::npos && sameNoCase(line.substr(0, colon), "content-length")) {
      // strtoul skips the leading space after the colon; if the name appears twice, the later
      // value wins.
      length = std::strtoul(std::string(line.substr(colon + 1)).c_str(), nullptr, 10);
    }
    lineStart = lineEnd + 2;
  }
  // The header plus its four-byte terminator plus the body: a header ending at 100 with
  // Content-Length 10 needs 114 bytes.
  return data.size() >= end + 4 + length;
}

}  // namespace

// Returns the first match in arrival order; a missing header and an empty one both give "".
std::string RecordedRequest::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (sameNoCase(key, name)) return value;
  }
  return std::string();
}

// Counts repeated lines separately, so two "Accept:" lines give 2.
int RecordedRequest::headerCount(std::string_view name) const {
  int count = 0;
  for (const auto& entry : headers) count += sameNoCase(entry.first, name) ? 1 : 0;
  return count;
}

LoopbackServer::LoopbackServer() : server_(std::make_unique<httplib::Server>()) {}

#ifdef _WIN32
// The server itself is plain; start() asks the TLS front for a listener before it with this
// certificate. Without a front, start() fails and says why (tests that need one skip first, see
// noTlsServerReason()).
LoopbackServer::LoopbackServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::Server>()),
      secure_(true),
      frontCertificate_(certificate.certificatePath) {}
#else
// The certificate and key are loaded here; if that fails, is_valid() is false and start() reports
// it.
LoopbackServer::LoopbackServer(const TestCertificate& certificate)
    : server_(std::make_unique<httplib::SSLServer>(certificate.certificatePath.c_str(),
                                                   certificate.keyPath.c_str())),
      secure_(true) {}
#endif

LoopbackServer::~LoopbackServer() { stop(); }

httplib::Server& LoopbackServer::server() { return *server_; }

// The copy is built outside the lock; only the push onto requests_ is serialized with readers.
void LoopbackServer::record(const httplib::Request& request) {
  RecordedRequest recorded;
  recorded.method = request.method;
  recorded.path = request.path;
  recorded.version = request.version;
  recorded.body = request.body;
  for (const auto& [key, value] : request.params) recorded.params.emplace(key, value);
  for (const auto& [key, value] : request.headers) {
    // httplib adds these itself; they never came on the wire.
    if (key == "REMOTE_ADDR" || key == "REMOTE_PORT" || key == "LOCAL_ADDR" ||
        key == "LOCAL_PORT") {
      continue;
    }
    recorded.headers.emplace_back(key, value);
  }
  std::lock_guard lock(mutex_);
  requests_.push_back(std::move(recorded));
}

// Each route gets a wrapper that records first and then runs the handler, so the request is in
// requests_ before any response bytes leave. A method string outside the six listed registers
// nothing.
void LoopbackServer::on(const std::string& method, const std::string& pattern, Handler handler) {
  auto recording = [this, handler = std::move(handler)](const httplib::Request& request,
                                                        httplib::Response& response) {
    record(request);
    handler(request, response);
  };
  if (method == "GET") {
    server_->Get(pattern, recording);
  } else if (method == "POST") {
    server_->Post(pattern, recording);
  } else if (method == "PUT") {
    server_->Put(pattern, recording);
  } else if (method == "DELETE") {
    server_->Delete(pattern, recording);
  } else if (method == "OPTIONS") {
    server_->Options(pattern, recording);
  } else if (method == "PATCH") {
    server_->Patch(pattern, recording);
  }
}

// The steps run in order: refuse TLS when no TLS server can be had, check the server was built,
// bind, start the listening thread, wait for it, then (on Windows) attach the front.
bool LoopbackServer::start() {
  if (const char* why = noTlsServerReason(); secure_ && why != nullptr) {
    std::cerr << "LoopbackServer: " << why << "\n";
    return false;
  }
  if (!server_->is_valid()) {
    std::cerr << "LoopbackServer: the server could not be set up (certificate?)\n";
    return false;
  }
  // Port 0 or a negative value means no port could be bound, and no thread is started.
  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) {
    std::cerr << "LoopbackServer: no port on 127.0.0.1\n";
    return false;
  }
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // Polls every 2 ms for up to 5 seconds so that a client connecting right after start() finds the
  // server accepting.
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!server_->is_running() && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
#ifdef _WIN32
  // The front listens on its own port and forwards to port_; from here on, port_ and url() name
  // the front.
  if (secure_ && server_->is_running()) {
    TestCertificate certificate;
    certificate.certificatePath = frontCertificate_;
    const TlsFrontListener listener = openTlsFrontListener(certificate, port_);
    if (listener.port == 0) {
      std::cerr << "LoopbackServer: the TLS front gave no listener\n";
      return false;
    }
    // Kept open for as long as the front should keep listening; stop() closes it.
    frontControl_ = listener.control;
    port_ = listener.port;
  }
#endif
  // False when the listening thread did not come up within the wait.
  return server_->is_running();
}

// Safe to call twice and from the destructor: the control socket is reset to kNoSocket, and the
// join happens only while the thread is joinable.
void LoopbackServer::stop() {
  if (frontControl_ != net::kNoSocket) {
    net::closeSocket(frontControl_);
    frontControl_ = net::kNoSocket;
  }
  if (!thread_.joinable()) return;
  server_->stop();
  thread_.join();
}

std::string LoopbackServer::url(std::string_view path, std::string_view host) const {
  return std::string(secure_ ? "https://" : "http://") + std::string(host) + ":" +
         std::to_string(port_) + std::string(path);
}

platform::HostRoute LoopbackServer::route(const std::string& host, int port) const {
  // With no port given, the route covers the scheme's default port, e.g. 443 for a TLS server and
  // 80 for a plain one.
  return routeToLoopback(host, port != 0 ? port : (secure_ ? 443 : 80), port_);
}

// Returns a copy taken under the lock, so the caller can read it while the server keeps appending.
std::vector<RecordedRequest> LoopbackServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

RecordedRequest LoopbackServer::lastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? RecordedRequest() : requests_.back();
}

// When no socket could be bound, no thread starts, listening() is false and stop() has nothing to
// join.
RawHttpServer::RawHttpServer(Responder responder) : responder_(std::move(responder)) {
  listenFd_ = net::boundLoopbackSocket(&port_, true);
  if (listenFd_ == net::kNoSocket) {
    std::cerr << "RawHttpServer: cannot listen on 127.0.0.1\n";
    return;
  }
  thread_ = std::thread([this] { serve(); });
}

RawHttpServer::RawHttpServer(RawReply reply)
    : RawHttpServer([reply](const std::string&) { return reply; }) {}

RawHttpServer::~RawHttpServer() { stop(); }

// stopping_ is set first, so every 50 ms wait in serve() and answer() sees it and returns; only
// after the join is the listener closed.
void RawHttpServer::stop() {
  stopping_ = true;
  if (thread_.joinable()) thread_.join();
  net::closeSocket(listenFd_);
  listenFd_ = net::kNoSocket;
}

// Connections are served one after another on this thread; a held-open connection delays the next
// accept.
void RawHttpServer::serve() {
  while (!stopping_) {
    const net::Socket connection = net::acceptWithin(listenFd_, 50);
    if (connection == net::kNoSocket) continue;
    answer(connection);
    net::closeSocket(connection);
  }
}

// Reads until requestComplete(), a 5-second deadline, a stop, or the client closing. It records
// the bytes, asks the responder for a reply, sends all of it, then holds the connection for
// reply.holdOpen.
void RawHttpServer::answer(std::intptr_t connection) {
  std::string request;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  char buffer[16384];
  while (!stopping_ && Clock::now() < deadline && !requestComplete(request)) {
    if (!net::readableWithin(connection, 50)) continue;
    const long got = net::receiveSome(connection, buffer, sizeof buffer);
    // Zero means the client closed and a negative value is an error; the bytes read so far are
    // kept and still answered.
    if (got <= 0) break;
    request.append(buffer, static_cast<std::size_t>(got));
  }
  // A connection that sent nothing is neither recorded nor answered.
  if (request.empty()) return;
  {
    std::lock_guard lock(mutex_);
    requests_.push_back(request);
  }
  const RawReply reply = responder_(request);
  std::size_t sent = 0;
  // A reply is sent in as many pieces as the socket takes; a failed send ends the connection
  // without the hold.
  while (sent < reply.bytes.size() && !stopping_) {
    if (!net::writableWithin(connection, 50)) continue;
    const long wrote =
        net::sendSome(connection, reply.bytes.data() + sent, reply.bytes.size() - sent);
    if (wrote <= 0) return;
    sent += static_cast<std::size_t>(wrote);
  }
  // Hold the connection open without a byte more, until the time is up or the client leaves.
  const auto holdUntil = Clock::now() + reply.holdOpen;
  while (!stopping_ && Clock::now() < holdUntil) {
    if (!net::readableWithin(connection, 50)) continue;
    if (net::receiveSome(connection, buffer, sizeof buffer) <= 0) break;
  }
}

std::string RawHttpServer::url(std::string_view path, std::string_view host) const {
  return "http://" + std::string(host) + ":" + std::to_string(port_) + std::string(path);
}

platform::HostRoute RawHttpServer::route(const std::string& host, int port) const {
  return routeToLoopback(host, port, port_);
}

std::vector<std::string> RawHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

std::string RawHttpServer::lastRequest() const {
  std::lock_guard lock(mutex_);
  return requests_.empty() ? std::string() : requests_.back();
}

// The socket is bound and not listened on, then closed, leaving a port number with no listener
// behind it.
int closedLoopbackPort() {
  int port = 0;
  net::closeSocket(net::boundLoopbackSocket(&port, false));
  return port;
}

platform::HostRoute routeToLoopback(const std::string& host, int port, int loopbackPort) {
  return platform::HostRoute{host, port, loopbackPort};
}

// Example: ("404 Not Found", {}, "no") gives "HTTP/1.1 404 Not Found\r\nContent-Length:
// 2\r\nConnection: close\r\n\r\nno".
std::string rawResponse(std::string_view statusLine, const std::vector<std::string>& headers,
                        std::string_view body) {
  std::string out = "HTTP/1.1 " + std::string(statusLine) + "\r\n";
  bool hasLength = false;
  for (const std::string& line : headers) {
    out += line + "\r\n";
    // A line without a colon is compared whole, since find gives npos and substr then keeps every
    // byte.
    hasLength = hasLength || sameNoCase(line.substr(0, line.find(':')), "content-length");
  }
  if (!hasLength) out += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  out += "Connection: close\r\n\r\n";
  out += body;
  return out;
}

// secure uses the test server certificate, while plain is a default plain server.
DowngradeRedirect::DowngradeRedirect(std::string downPath, std::string downBody,
                                     std::string finalPath, std::string finalBody)
    : secure(testCertificates().server) {
  plain.on("GET", finalPath, [finalBody](const httplib::Request&, httplib::Response& response) {
    response.set_content(finalBody, "text/plain");
  });
  secure.on("GET", downPath,
            [this, finalPath, downBody](const httplib::Request&, httplib::Response& response) {
              // plain.url() is evaluated when the request comes, so it carries the port plain got
              // in start(); the lambda holds this, so the object must outlive the servers.
              response.set_redirect(plain.url(finalPath));
              response.set_content(downBody, "text/plain");
            });
}

}  // namespace quelvo::testing
