// The server half of cpp-httplib, for the Windows test build.
//
// Debian ships cpp-httplib split in two: a header of declarations and a compiled library for
// Linux. The cross compiler gets the header only, so the test servers' part of it is written
// here over Winsock: plain HTTP/1.1 with keep-alive, Content-Length and chunked bodies, the route
// tables, query parameters, and content providers. TLS is not part of it (no OpenSSL for the
// cross compiler); the client half is not needed by any test.

#include <httplib.h>

#include <cctype>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

namespace httplib {
namespace {

using Clock = std::chrono::steady_clock;
// Every wait on a socket lasts at most this long (50 ms), so each loop below notices a stop within
// about one slice.
constexpr long kSliceMicroseconds = 50000;
// One fill gives up after this long without data, and one send must finish within it, so a silent
// or stuck client ends its connection after about five seconds.
constexpr auto kIdleTimeout = std::chrono::seconds(5);

// Waits up to one slice for the socket to become readable (or writable); true when it did.
bool ready(socket_t sock, bool forWriting) {
  // Winsock ignores the first argument of select, so 0 is passed; a timeout (0) or an error (-1)
  // both give false.
  fd_set set;
  FD_ZERO(&set);
  FD_SET(sock, &set);
  timeval slice{0, kSliceMicroseconds};
  const int got =
      ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &slice);
  return got > 0;
}

// Strips spaces and tabs from the front and spaces, tabs and carriage returns from the end, e.g. "
// text/plain\r" becomes "text/plain"; used on header values.
std::string trim(const std::string& text) {
  std::size_t begin = 0;
  std::size_t end = text.size();
  while (begin < end && (text[begin] == ' ' || text[begin] == '\t')) ++begin;
  while (end > begin && (text[end - 1] == ' ' || text[end - 1] == '\t' || text[end - 1] == '\r'))
    --end;
  return text.substr(begin, end - begin);
}

// Returns -1 for anything that is not a hex digit, which callers test with >= 0.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Turns each %XX with two hex digits into its byte and, when plusIsSpace, '+' into a space;
// anything else, such as "%zz", is copied as it stands. With plusIsSpace, "a%2Fb+c" becomes "a/b
// c"; paths are decoded without it, so their '+' stays.
std::string decodeUrl(const std::string& text, bool plusIsSpace) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hexValue(text[i + 1]) >= 0 &&
        hexValue(text[i + 2]) >= 0) {
      out += static_cast<char>(hexValue(text[i + 1]) * 16 + hexValue(text[i + 2]));
      i += 2;
    } else if (plusIsSpace && text[i] == '+') {
      out += ' ';
    } else {
      out += text[i];
    }
  }
  return out;
}

// Reason phrase for the status line; any code not listed gets the generic word "Status".
const char* reasonOf(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 204:
      return "No Content";
    case 206:
      return "Partial Content";
    case 301:
      return "Moved Permanently";
    case 302:
      return "Found";
    case 303:
      return "See Other";
    case 304:
      return "Not Modified";
    case 307:
      return "Temporary Redirect";
    case 308:
      return "Permanent Redirect";
    case 400:
      return "Bad Request";
    case 403:
      return "Forbidden";
    case 404:
      return "Not Found";
    case 416:
      return "Range Not Satisfiable";
    case 500:
      return "Internal Server Error";
    case 503:
      return "Service Unavailable";
    default:
      return "Status";
  }
}

// One accepted connection: buffered reads that give up when the server stops or the client
// stays silent too long.
class Connection {
 public:
  // Holds a reference to the server's listening socket, which stop() sets to INVALID_SOCKET; every
  // wait loop here checks it, so a Connection must not outlive its Server.
  Connection(socket_t sock, const std::atomic<socket_t>& listening)
      : sock_(sock), listening_(listening) {}

  // Appends one recv of up to 16384 bytes to the buffer. False on a stop, on the peer closing
  // (recv returns 0), on an error, or after the idle timeout; WSAEWOULDBLOCK only means the
  // non-blocking socket has nothing yet.
  bool fill() {
    const auto deadline = Clock::now() + kIdleTimeout;
    while (Clock::now() < deadline) {
      if (listening_ == INVALID_SOCKET) return false;
      if (!ready(sock_, false)) continue;
      char buffer[16384];
      const int got = ::recv(sock_, buffer, sizeof buffer, 0);
      if (got < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (got <= 0) return false;
      data_.append(buffer, static_cast<std::size_t>(got));
      return true;
    }
    return false;
  }
  // Yields the next line without its CRLF; a lone LF does not end a line, and more than 64 KiB
  // buffered without a CRLF fails the read.
  bool line(std::string& out) {
    std::size_t end;
    while ((end = data_.find("\r\n")) == std::string::npos) {
      if (data_.size() > 65536 || !fill()) return false;
    }
    out = data_.substr(0, end);
    data_.erase(0, end + 2);
    return true;
  }
  // Appends rather than replaces, so chunk after chunk accumulates in one body.
  bool bytes(std::size_t count, std::string& out) {
    while (data_.size() < count) {
      if (!fill()) return false;
    }
    out.append(data_, 0, count);
    data_.erase(0, count);
    return true;
  }
  // The deadline covers the whole write, not each piece: partial writes advance sent, and the call
  // succeeds only when all size bytes went out within the idle timeout.
  bool send(const char* data, std::size_t size) {
    std::size_t sent = 0;
    const auto deadline = Clock::now() + kIdleTimeout;
    while (sent < size && Clock::now() < deadline) {
      if (listening_ == INVALID_SOCKET) return false;
      if (!ready(sock_, true)) continue;
      const int wrote = ::send(sock_, data + sent, static_cast<int>(size - sent), 0);
      if (wrote < 0 && ::WSAGetLastError() == WSAEWOULDBLOCK) continue;
      if (wrote <= 0) return false;
      sent += static_cast<std::size_t>(wrote);
    }
    return sent == size;
  }
  // Single-argument calls with C strings, such as chunk prefixes and "\r\n", convert to
  // std::string and come here.
  bool send(const std::string& text) { return send(text.data(), text.size()); }

 private:
  socket_t sock_;
  const std::atomic<socket_t>& listening_;
  // Bytes received but not yet taken by line or bytes; what follows one request stays here for the
  // next.
  std::string data_;
};

// Splits the request line at its first and last space: "GET /a%20b?x=1&y HTTP/1.1" gives method
// GET, target "/a%20b?x=1&y", version HTTP/1.1, path "/a b" and params x=1 and y with an empty
// value. A line with fewer than two spaces is rejected.
bool readRequest(Connection& connection, Request& request) {
  std::string line;
  if (!connection.line(line)) return false;
  const std::size_t first = line.find(' ');
  const std::size_t second = line.rfind(' ');
  if (first == std::string::npos || second == first) return false;
  request.method = line.substr(0, first);
  request.target = line.substr(first + 1, second - first - 1);
  request.version = line.substr(second + 1);
  const std::size_t question = request.target.find('?');
  request.path = decodeUrl(request.target.substr(0, question), false);
  if (question != std::string::npos) {
    const std::string query = request.target.substr(question + 1);
    std::size_t start = 0;
    // The <= lets the last pair be read even when no '&' follows it; empty pairs, as from "&&",
    // are skipped, and start passing the end stops the loop.
    while (start <= query.size()) {
      std::size_t end = query.find('&', start);
      if (end == std::string::npos) end = query.size();
      const std::string pair = query.substr(start, end - start);
      if (!pair.empty()) {
        const std::size_t equals = pair.find('=');
        request.params.emplace(
            decodeUrl(pair.substr(0, equals), true),
            equals == std::string::npos ? std::string() : decodeUrl(pair.substr(equals + 1), true));
      }
      start = end + 1;
    }
  }
  // Headers run up to the first blank line; a line without a colon is skipped, and repeated names
  // are all kept.
  while (true) {
    if (!connection.line(line)) return false;
    if (line.empty()) break;
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos) continue;
    request.headers.emplace(line.substr(0, colon), trim(line.substr(colon + 1)));
  }
  // Each chunk starts with a hex size line, e.g. "1a" for 26 bytes, followed by its data and a
  // CRLF; strtoul stops at a ';', so chunk extensions are ignored. A size line that does not parse
  // also reads as 0 and ends the body.
  if (request.get_header_value("Transfer-Encoding") == "chunked") {
    while (true) {
      if (!connection.line(line)) return false;
      const std::size_t size = std::strtoul(line.c_str(), nullptr, 16);
      if (size == 0) {
        // Consumes the one line after the zero chunk.
        connection.line(line);
        break;
      }
      if (!connection.bytes(size, request.body) || !connection.line(line)) return false;
    }
  } else if (request.has_header("Content-Length")) {
    const std::size_t size =
        std::strtoul(request.get_header_value("Content-Length").c_str(), nullptr, 10);
    if (!connection.bytes(size, request.body)) return false;
  }
  return true;
}

// Writes the answer; false when the connection must close (the client went, or a content
// provider gave up, which cuts the body short on purpose).
bool writeResponse(Connection& connection, const Request& request, Response& response,
                   bool keepAlive) {
  // HEAD answers carry the same headers, Content-Length included, but no body.
  const bool head = request.method == "HEAD";
  std::string out =
      "HTTP/1.1 " + std::to_string(response.status) + " " + reasonOf(response.status) + "\r\n";
  // The handler's own headers go first; a framing header is added only when the handler set no
  // Content-Length.
  for (const auto& [name, value] : response.headers) out += name + ": " + value + "\r\n";
  const bool provided = static_cast<bool>(response.content_provider_);
  const bool chunked = provided && response.is_chunked_content_provider_;
  if (chunked) {
    out += "Transfer-Encoding: chunked\r\n";
  } else if (!response.has_header("Content-Length")) {
    // A fixed-length provider announces the length it was given; otherwise the length is that of
    // the body.
    const std::size_t length = provided ? response.content_length_ : response.body.size();
    out += "Content-Length: " + std::to_string(length) + "\r\n";
  }
  out += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
  out += "\r\n";
  if (!connection.send(out)) return false;
  if (head) return true;
  if (!provided) return connection.send(response.body);

  bool ok = true;
  bool done = false;
  std::size_t offset = 0;
  DataSink sink;
  // In chunked mode each write becomes one chunk framed with its size in hex, e.g. 300 bytes go
  // out as "12c\r\n", the data, then "\r\n". After a failed send, ok stays false and every later
  // write is refused.
  sink.write = [&](const char* data, std::size_t size) {
    if (!ok) return false;
    if (chunked) {
      char prefix[32];
      std::snprintf(prefix, sizeof prefix, "%zx\r\n", size);
      ok = connection.send(prefix) && connection.send(data, size) && connection.send("\r\n");
    } else {
      ok = connection.send(data, size);
    }
    offset += size;
    return ok;
  };
  sink.done = [&] { done = true; };
  sink.is_writable = [&] { return ok; };
  const std::size_t total = response.content_length_;
  // A fixed-length provider is called with the remaining length until offset reaches the total; a
  // chunked one until it calls done. A provider that returns false, or a fixed-length one that
  // writes nothing in a call, closes the connection so the loop cannot spin.
  while (ok && !done && (chunked || offset < total)) {
    const std::size_t before = offset;
    if (!response.content_provider_(offset, chunked ? 0 : total - offset, sink)) return false;
    if (!chunked && offset == before) return false;
  }
  if (!ok) return false;
  // Set only once the whole body went out.
  response.content_provider_success_ = true;
  // The zero-length chunk that ends a chunked body.
  if (chunked) return connection.send("0\r\n\r\n");
  return true;
}

}  // namespace

bool Request::has_header(const std::string& key) const { return headers.count(key) > 0; }

// Returns the id-th value among headers of that name, counting from 0, or an empty string when
// there are fewer.
std::string Request::get_header_value(const std::string& key, size_t id) const {
  auto range = headers.equal_range(key);
  for (size_t i = 0; range.first != range.second && i < id; ++i) ++range.first;
  return range.first != range.second ? range.first->second : std::string();
}

size_t Request::get_header_value_count(const std::string& key) const { return headers.count(key); }

// Unlike Response::set_header, this adds the value without checking it for line breaks.
void Request::set_header(const std::string& key, const std::string& val) {
  headers.emplace(key, val);
}

bool Request::has_param(const std::string& key) const { return params.count(key) > 0; }

// Same lookup as get_header_value, over the query parameters.
std::string Request::get_param_value(const std::string& key, size_t id) const {
  auto range = params.equal_range(key);
  for (size_t i = 0; range.first != range.second && i < id; ++i) ++range.first;
  return range.first != range.second ? range.first->second : std::string();
}

size_t Request::get_param_value_count(const std::string& key) const { return params.count(key); }

bool Response::has_header(const std::string& key) const { return headers.count(key) > 0; }

std::string Response::get_header_value(const std::string& key, size_t id) const {
  auto range = headers.equal_range(key);
  for (size_t i = 0; range.first != range.second && i < id; ++i) ++range.first;
  return range.first != range.second ? range.first->second : std::string();
}

size_t Response::get_header_value_count(const std::string& key) const { return headers.count(key); }

void Response::set_header(const std::string& key, const std::string& val) {
  // As the library does: a value that would split the header is dropped.
  if (key.find_first_of("\r\n") != std::string::npos ||
      val.find_first_of("\r\n") != std::string::npos) {
    return;
  }
  headers.emplace(key, val);
}

// Replaces any earlier Location; a status outside 300 to 399 becomes 302. A URL holding CR or LF
// is dropped by set_header, leaving no Location at all.
void Response::set_redirect(const std::string& url, int stat) {
  headers.erase("Location");
  set_header("Location", url);
  status = (300 <= stat && stat < 400) ? stat : 302;
}

// Erasing first keeps a single Content-Type when content is set more than once.
void Response::set_content(const char* s, size_t n, const std::string& content_type) {
  body.assign(s, n);
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
}

void Response::set_content(const std::string& s, const std::string& content_type) {
  set_content(s.data(), s.size(), content_type);
}

// A zero length leaves the provider unset, so writeResponse sends the plain body and its size
// instead.
void Response::set_content_provider(size_t in_length, const std::string& content_type,
                                    ContentProvider provider,
                                    ContentProviderResourceReleaser resource_releaser) {
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
  content_length_ = in_length;
  if (in_length > 0) content_provider_ = std::move(provider);
  content_provider_resource_releaser_ = std::move(resource_releaser);
  is_chunked_content_provider_ = false;
}

void Response::set_content_provider(const std::string& content_type,
                                    ContentProviderWithoutLength provider,
                                    ContentProviderResourceReleaser resource_releaser) {
  set_chunked_content_provider(content_type, std::move(provider), std::move(resource_releaser));
}

void Response::set_chunked_content_provider(const std::string& content_type,
                                            ContentProviderWithoutLength provider,
                                            ContentProviderResourceReleaser resource_releaser) {
  headers.erase("Content-Type");
  set_header("Content-Type", content_type);
  content_length_ = 0;
  // Wraps the length-less provider so writeResponse calls both kinds alike; the length argument, 0
  // for chunked bodies, is ignored.
  content_provider_ = [provider = std::move(provider)](size_t offset, size_t, DataSink& sink) {
    return provider(offset, sink);
  };
  content_provider_resource_releaser_ = std::move(resource_releaser);
  is_chunked_content_provider_ = true;
}

// Starts Winsock 2.2 for this server; the destructor stops the server and balances it with
// WSACleanup.
Server::Server() : new_task_queue(nullptr), svr_sock_(INVALID_SOCKET), is_running_(false) {
  WSADATA data;
  ::WSAStartup(MAKEWORD(2, 2), &data);
}

Server::~Server() {
  stop();
  ::WSACleanup();
}

bool Server::is_valid() const { return true; }

// Routes of a method are tried in the order added, and the first whose regex matches the whole
// path wins.
Server& Server::Get(const std::string& pattern, Handler handler) {
  get_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}
Server& Server::Post(const std::string& pattern, Handler handler) {
  post_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}
Server& Server::Put(const std::string& pattern, Handler handler) {
  put_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}
Server& Server::Patch(const std::string& pattern, Handler handler) {
  patch_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}
Server& Server::Delete(const std::string& pattern, Handler handler) {
  delete_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}
Server& Server::Options(const std::string& pattern, Handler handler) {
  options_handlers_.emplace_back(std::regex(pattern), std::move(handler));
  return *this;
}

Server& Server::set_tcp_nodelay(bool on) {
  tcp_nodelay_ = on;
  return *this;
}

// Binding to port 0 lets the system pick a free port, which getsockname reads back; returns it in
// host order, or -1. The host must be a numeric IPv4 address, and the second argument is ignored.
int Server::bind_to_any_port(const std::string& host, int) {
  const socket_t sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = 0;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) {
    ::closesocket(sock);
    return -1;
  }
  int length = sizeof address;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::listen(sock, 16) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    ::closesocket(sock);
    return -1;
  }
  svr_sock_ = sock;
  return ntohs(address.sin_port);
}

// Polls for connections one slice at a time and gives each its own thread until stop() clears the
// listening socket. It then joins every thread, so it returns only after all connections have
// ended, which their own checks of the socket bring about within about a slice.
bool Server::listen_after_bind() {
  if (svr_sock_ == INVALID_SOCKET) return false;
  is_running_ = true;
  std::vector<std::thread> connections;
  while (true) {
    const socket_t listening = svr_sock_;
    if (listening == INVALID_SOCKET) break;
    if (!ready(listening, false)) continue;
    const socket_t sock = ::accept(listening, nullptr, nullptr);
    if (sock == INVALID_SOCKET) continue;
    if (tcp_nodelay_) {
      const int yes = 1;
      ::setsockopt(sock, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&yes), sizeof yes);
    }
    connections.emplace_back([this, sock] { process_and_close_socket(sock); });
  }
  for (std::thread& connection : connections) connection.join();
  is_running_ = false;
  return true;
}

bool Server::process_and_close_socket(socket_t sock) {
  // Non-blocking, so that a send larger than the socket's buffer never blocks past a stop.
  u_long nonBlocking = 1;
  ::ioctlsocket(sock, FIONBIO, &nonBlocking);
  // The connection watches svr_sock_, so stop() also ends its reads and writes.
  Connection connection(sock, svr_sock_);
  while (true) {
    Request request;
    if (!readRequest(connection, request)) break;
    Response response;
    const Handlers* handlers = nullptr;
    const std::string& method = request.method;
    // HEAD requests are served by the GET routes.
    if (method == "GET" || method == "HEAD") handlers = &get_handlers_;
    if (method == "POST") handlers = &post_handlers_;
    if (method == "PUT") handlers = &put_handlers_;
    if (method == "PATCH") handlers = &patch_handlers_;
    if (method == "DELETE") handlers = &delete_handlers_;
    if (method == "OPTIONS") handlers = &options_handlers_;
    bool handled = false;
    if (handlers != nullptr) {
      for (const auto& [pattern, handler] : *handlers) {
        if (std::regex_match(request.path, request.matches, pattern)) {
          handler(request, response);
          handled = true;
          break;
        }
      }
    }
    // A request with no matching route, or a method with no route table, gets 404.
    if (!handled) response.status = 404;
    // A handler that set no status answers 200.
    if (response.status == -1) response.status = 200;
    // Only HTTP/1.1 keeps the connection open, unless the client asked to close; an HTTP/1.0
    // client gets one answer.
    const bool keepAlive =
        request.version == "HTTP/1.1" && request.get_header_value("Connection") != "close";
    if (!writeResponse(connection, request, response, keepAlive) || !keepAlive) break;
  }
  ::shutdown(sock, SD_BOTH);
  ::closesocket(sock);
  return true;
}

bool Server::is_running() const { return is_running_; }

void Server::stop() {
  // The exchange lets only one caller close the socket, so repeated calls, as from the destructor
  // after an explicit stop, do nothing more.
  const socket_t sock = svr_sock_.exchange(INVALID_SOCKET);
  if (sock != INVALID_SOCKET) ::closesocket(sock);
}

}  // namespace httplib
