/*
 * Builds a server that breaks the HTTP rules in one chosen way, so client tests can see how a
 * fetch copes. Certificate faults are served by a LoopbackServer holding a bad certificate. Every
 * other fault uses a raw listening socket: an acceptor thread starts a worker thread per
 * connection, and handle() reads requests and writes malformed, truncated, unrequested or endless
 * replies. Waits poll in kPollMs slices and end at stop() or at kConnectionLife, so a client that
 * never gives up cannot hang the test. The file also has helpers for stored-gzip bodies, a
 * predictable byte stream and memory readings from /proc.
 */
#include "support/misbehaving_server.h"

#include <httplib.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

#include "support/loopback_server.h"
#include "support/sockets.h"
#include "support/test_certificates.h"

namespace quelvo::testing {
namespace {

using Clock = std::chrono::steady_clock;

// Every socket wait is cut into 20 ms slices, so a stop is noticed within about that time.
constexpr int kPollMs = 20;
// Both repeated buffers are this size; it is divisible by 16 and by 64, so each repetition
// continues the pattern exactly.
constexpr std::size_t kStreamPiece = 256 * 1024;

bool isCertificateFault(Misbehaviour how) {
  return how == Misbehaviour::kExpiredCertificate || how == Misbehaviour::kSelfSignedCertificate ||
         how == Misbehaviour::kOtherHostCertificate;
}

// Only called for certificate faults; anything not expired or self-signed gets the other-host
// certificate.
const TestCertificate& certificateFor(Misbehaviour how) {
  const TestCertificates& all = testCertificates();
  if (how == Misbehaviour::kExpiredCertificate) return all.expired;
  if (how == Misbehaviour::kSelfSignedCertificate) return all.selfSigned;
  return all.otherHost;
}

// Writes the low bytes first: (0x1234, 2) appends 0x34 then 0x12.
void appendLe(std::string& out, std::uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// The bitwise CRC-32 that gzip stores in its trailer; 0u - (crc & 1u) is all ones when the low bit
// is set, so the polynomial is applied only then.
std::uint32_t crc32(std::string_view data) {
  std::uint32_t crc = 0xFFFFFFFFu;
  for (unsigned char byte : data) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
  }
  return ~crc;
}

// The Content-Length of a request header, 0 when it has none.
std::size_t contentLength(std::string_view head) {
  // The search starts at the end of the request line; the loop stops when no further line follows.
  std::size_t at = head.find("\r\n");
  while (at != std::string_view::npos && at + 2 < head.size()) {
    const std::size_t end = head.find("\r\n", at + 2);
    const std::string_view line = head.substr(at + 2, end - (at + 2));
    const std::size_t colon = line.find(':');
    // Only a name exactly 14 characters long can be content-length, so the lowercase copy is made
    // just for those lines.
    if (colon == 14) {
      std::string name(line.substr(0, colon));
      for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
      if (name == "content-length") {
        return std::strtoull(std::string(line.substr(colon + 1)).c_str(), nullptr, 10);
      }
    }
    at = end;
  }
  return 0;
}

// The path of a request line "GET /path HTTP/1.1".
std::string requestPath(std::string_view head) {
  // A line without two spaces yields "/".
  const std::size_t first = head.find(' ');
  if (first == std::string_view::npos) return "/";
  const std::size_t second = head.find(' ', first + 1);
  if (second == std::string_view::npos) return "/";
  return std::string(head.substr(first + 1, second - first - 1));
}

// announced need not match body.size(); the faults use this to promise more bytes than they send.
std::string withLength(std::string_view statusLine, std::string_view headers, std::size_t announced,
                       std::string_view body) {
  return "HTTP/1.1 " + std::string(statusLine) + "\r\n" + std::string(headers) +
         "Content-Length: " + std::to_string(announced) + "\r\n\r\n" + std::string(body);
}

std::string smuggledResponse() {
  return withLength("200 OK", "Content-Type: text/plain\r\n", kSmuggledBody.size(), kSmuggledBody);
}

// A full response with kSetCookieCount distinct cookies c0=0, c1=1, ... and kFaultBody as a
// correctly sized body.
std::string manySetCookies() {
  std::string out = "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n";
  out.reserve(kSetCookieCount * 24 + 200);
  for (int i = 0; i < kSetCookieCount; ++i) {
    const std::string n = std::to_string(i);
    out += "Set-Cookie: c" + n + "=" + n + "\r\n";
  }
  out += "Content-Length: " + std::to_string(kFaultBody.size()) + "\r\n\r\n";
  out += kFaultBody;
  return out;
}

// A buffer of the stream's bytes that starts at an offset divisible by 16.
const std::string& streamPiece() {
  // Built once, on first use; byte i is streamByte(i), so any offset within a stream made of whole
  // repetitions can be checked.
  static const std::string piece = [] {
    std::string bytes(kStreamPiece, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = streamByte(i);
    return bytes;
  }();
  return piece;
}

// Header lines of 64 bytes each, repeated.
const std::string& headerLinesPiece() {
  static const std::string piece = [] {
    // 10 + 52 + 2 bytes, so 4096 lines fill the piece exactly.
    std::string line = "X-Filler: " + std::string(52, 'h') + "\r\n";
    std::string bytes;
    while (bytes.size() + line.size() <= kStreamPiece) bytes += line;
    return bytes;
  }();
  return piece;
}

}  // namespace

// False for faults this build cannot stage; certificate faults also need a TLS server to be
// available.
bool faultAvailable(Misbehaviour how) {
#ifdef _WIN32
  // Wine's WinHTTP reads past its own buffer when a header stops half way and the wait for the
  // rest times out, or when a header never ends (Windows's stops at its header size limit), and
  // the test process dies; the tests run under Wine. Wine's WinInet, which the media fetch goes
  // over, takes the half header for a whole one with status 200, and reads a header that never
  // ends for as long as it comes, keeping every line.
  if (how == Misbehaviour::kHalfHeaderThenStalls || how == Misbehaviour::kEndlessHeader) {
    return false;
  }
  // Both stacks hand a chunked body cut half way over as if it had ended: the Windows edition
  // cannot tell it from a complete one.
  if (how == Misbehaviour::kChunkCutHalfWay) return false;
#endif
  return !isCertificateFault(how) || noTlsServerReason() == nullptr;
}

// Wraps data without compressing it: a fixed ten-byte header, stored deflate blocks of at most
// 65535 bytes, then CRC-32 and size. Example: 70000 bytes give blocks of 65535 and 4465, and only
// the second has the final flag.
std::string gzipStored(std::string_view data) {
  std::string out("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\xff", 10);
  std::size_t at = 0;
  // A do-loop, so empty data still gets one final block of length zero.
  do {
    const std::size_t length = std::min<std::size_t>(data.size() - at, 65535);
    const bool last = at + length == data.size();
    out.push_back(last ? '\x01' : '\x00');
    appendLe(out, static_cast<std::uint32_t>(length), 2);
    // Each stored block carries its length and the one's complement of it.
    appendLe(out, static_cast<std::uint32_t>(~length & 0xFFFF), 2);
    out.append(data.substr(at, length));
    at += length;
  } while (at < data.size());
  appendLe(out, crc32(data), 4);
  appendLe(out, static_cast<std::uint32_t>(data.size()), 4);
  return out;
}

// The stream repeats the sixteen hex digits, so offset 17 holds '1'.
char streamByte(std::uint64_t offset) { return "0123456789abcdef"[offset % 16]; }

namespace {

// Reads a line such as "VmRSS:  1234 kB" and returns the number; the colon must follow the name
// directly. Returns -1 when the file or field is missing.
long statusKib(std::string_view field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with(field) && line.size() > field.size() && line[field.size()] == ':') {
      return std::strtol(line.c_str() + field.size() + 1, nullptr, 10);
    }
  }
  return -1;
}

}  // namespace

long residentKib() { return statusKib("VmRSS"); }
long peakResidentKib() { return statusKib("VmHWM"); }

// Writing 5 to clear_refs asks Linux to reset the peak that VmHWM reports; the result says only
// whether the write stream stayed good.
bool resetPeakResident() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.flush();
  return static_cast<bool>(clear);
}

// port_ stays 0 whenever setup fails, which is what listening() checks.
MisbehavingServer::MisbehavingServer(Misbehaviour how, std::uint64_t streamLimit)
    : how_(how), streamLimit_(streamLimit) {
  if (isCertificateFault(how)) {
    tls_ = std::make_unique<LoopbackServer>(certificateFor(how));
    tls_->on("GET", ".*", [](const httplib::Request&, httplib::Response& response) {
      response.set_content(std::string(kFaultBody), "text/html");
    });
    // The TLS server answers every GET path with kFaultBody, so the fault lies only in the
    // certificate.
    if (tls_->start()) port_ = tls_->port();
    return;
  }
  int port = 0;
  listenFd_ = net::boundLoopbackSocket(&port, true);
  if (listenFd_ == net::kNoSocket) {
    std::cerr << "MisbehavingServer: cannot listen on 127.0.0.1\n";
    return;
  }
  port_ = port;
  acceptor_ = std::thread([this] { serve(); });
}

MisbehavingServer::~MisbehavingServer() { stop(); }

bool MisbehavingServer::listening() const { return port_ > 0; }

std::string MisbehavingServer::url(std::string_view path) const {
  // TLS URLs use the name localhost; plain ones use the address.
  if (tls_) return "https://localhost:" + std::to_string(port_) + std::string(path);
  return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

int MisbehavingServer::connections() const {
  // For certificate faults this counts requests that reached the handler, not TCP connections.
  if (tls_) return static_cast<int>(tls_->requests().size());
  std::lock_guard lock(mutex_);
  return accepted_;
}

std::vector<std::string> MisbehavingServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

// Order matters: stopping_ ends every wait, the acceptor is joined so no worker is added
// afterwards, and the workers are swapped out under the lock and joined outside it.
void MisbehavingServer::stop() {
  stopping_ = true;
  if (tls_) tls_->stop();
  if (acceptor_.joinable()) acceptor_.join();
  std::vector<std::thread> workers;
  {
    std::lock_guard lock(mutex_);
    workers.swap(workers_);
  }
  for (std::thread& worker : workers) worker.join();
  net::closeSocket(listenFd_);
  listenFd_ = net::kNoSocket;
}

bool MisbehavingServer::alive(Clock::time_point deadline) const {
  return !stopping_ && Clock::now() < deadline;
}

void MisbehavingServer::serve() {
  while (!stopping_) {
    const net::Socket connection = net::acceptWithin(listenFd_, kPollMs);
    if (connection == net::kNoSocket) continue;
    // Connections beyond kMaxConnections active workers are closed at once and not counted in
    // accepted_.
    if (active_ >= kMaxConnections) {
      net::closeSocket(connection);
      continue;
    }
    ++active_;
    std::lock_guard lock(mutex_);
    ++accepted_;
    // Workers are kept in workers_ until stop() joins them; active_ drops when a worker finishes.
    workers_.emplace_back([this, connection] {
      handle(connection);
      net::closeSocket(connection);
      --active_;
    });
  }
}

// Each call has its own kConnectionLife deadline; false on stop, timeout or a failed send.
// bytesSent_ counts only bytes the socket took.
bool MisbehavingServer::sendAll(std::intptr_t connection, std::string_view bytes) {
  const auto deadline = Clock::now() + kConnectionLife;
  while (!bytes.empty()) {
    if (!alive(deadline)) return false;
    if (!net::writableWithin(connection, kPollMs)) continue;
    const long wrote = net::sendSome(connection, bytes.data(), bytes.size());
    if (wrote <= 0) return false;
    bytes.remove_prefix(static_cast<std::size_t>(wrote));
    bytesSent_ += static_cast<std::uint64_t>(wrote);
  }
  return true;
}

// Example: a 600 KiB total goes out as 256 KiB, 256 KiB and 88 KiB from the start of the same
// piece.
bool MisbehavingServer::stream(std::intptr_t connection, std::uint64_t total, bool asHeaderLines) {
  const std::string& piece = asHeaderLines ? headerLinesPiece() : streamPiece();
  std::uint64_t sent = 0;
  while (sent < total) {
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::uint64_t>(piece.size(), total - sent));
    if (!sendAll(connection, std::string_view(piece).substr(0, size))) return false;
    sent += size;
  }
  return true;
}

// pending may already hold the next pipelined request; only this request's header and body are
// erased, so the rest is kept for the next call. Example: a header ending at 100 with
// Content-Length 10 needs 114 bytes, and bytes after that stay.
bool MisbehavingServer::readRequest(std::intptr_t connection, std::string& pending,
                                    std::string& head) {
  const auto deadline = Clock::now() + kConnectionLife;
  std::array<char, 16384> buffer;
  std::size_t end = pending.find("\r\n\r\n");
  while (end == std::string::npos ||
         pending.size() < end + 4 + contentLength(pending.substr(0, end + 4))) {
    if (!alive(deadline)) return false;
    if (!net::readableWithin(connection, kPollMs)) continue;
    const long got = net::receiveSome(connection, buffer.data(), buffer.size());
    if (got <= 0) return false;
    pending.append(buffer.data(), static_cast<std::size_t>(got));
    end = pending.find("\r\n\r\n");
  }
  head = pending.substr(0, end + 4);
  // The body is read and dropped; only the header goes into requests_.
  pending.erase(0, end + 4 + contentLength(head));
  std::lock_guard lock(mutex_);
  requests_.push_back(head);
  return true;
}

// Reads and discards until the client closes, a stop or the deadline; this keeps the connection
// open after a stalled reply.
void MisbehavingServer::drain(std::intptr_t connection) {
  const auto deadline = Clock::now() + kConnectionLife;
  std::array<char, 16384> buffer;
  while (alive(deadline)) {
    if (!net::readableWithin(connection, kPollMs)) continue;
    if (net::receiveSome(connection, buffer.data(), buffer.size()) <= 0) return;
  }
}

// Never reads, so the client's sends back up once the socket buffers fill.
void MisbehavingServer::holdWithoutReading(std::intptr_t connection) {
  const auto deadline = Clock::now() + kConnectionLife;
  while (alive(deadline)) {
    if (net::peerGoneWithin(connection, kPollMs)) return;
  }
}

void MisbehavingServer::handle(std::intptr_t connection) {
  // Answers nothing and takes no bytes, so a client writing a large body stalls while sending.
  if (how_ == Misbehaviour::kNeverReads) {
    holdWithoutReading(connection);
    return;
  }
  std::string pending;
  std::string head;
  if (how_ == Misbehaviour::kNeverAnswers) {
    // The request's header is recorded; a body, however long, is read and dropped.
    const auto deadline = Clock::now() + kConnectionLife;
    std::array<char, 16384> buffer;
    // Runs until the header has ended; the lines after it record only that header.
    while (alive(deadline) && pending.find("\r\n\r\n") == std::string::npos) {
      if (!net::readableWithin(connection, kPollMs)) continue;
      const long got = net::receiveSome(connection, buffer.data(), buffer.size());
      if (got <= 0) return;
      pending.append(buffer.data(), static_cast<std::size_t>(got));
    }
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(pending.substr(0, pending.find("\r\n\r\n") + 4));
    }
    drain(connection);
    return;
  }

  // The faults that answer every request of a kept-alive connection the same way.
  while (readRequest(connection, pending, head)) {
    const std::string path = requestPath(head);
    switch (how_) {
      case Misbehaviour::kHalfHeaderThenStalls:
        // The header stops in the middle of a field name and nothing more is sent.
        if (sendAll(connection, "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Le")) {
          drain(connection);
        }
        return;
      case Misbehaviour::kHeaderThenStalls:
        if (sendAll(connection,
                    "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 1000\r\n\r\n")) {
          drain(connection);
        }
        return;
      case Misbehaviour::kChunkCutHalfWay: {
        char size[32];
        // The chunk size is written in hex as twice the body's length, e.g. "50\r\n" for a 40-byte
        // body, and then the connection closes after the body.
        std::snprintf(size, sizeof size, "%zx\r\n", kFaultBody.size() * 2);
        sendAll(connection,
                "HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nTransfer-Encoding: chunked\r\n\r\n" +
                    std::string(size) + std::string(kFaultBody));
        return;
      }
      // Announces twice the body's length, sends the body and closes.
      case Misbehaviour::kLengthBeyondBody:
        sendAll(connection, withLength("200 OK", "Content-Type: text/html\r\n",
                                       kFaultBody.size() * 2, kFaultBody));
        return;
      case Misbehaviour::kLengthShortOfBody:
        // A correct response followed, in the same send, by a second response that no request
        // asked for.
        if (!sendAll(connection, withLength("200 OK", "Content-Type: text/html\r\n",
                                            kFaultBody.size(), kFaultBody) +
                                     smuggledResponse())) {
          return;
        }
        break;
      case Misbehaviour::kShortRedirect:
        // The redirect target answers normally; every other path gets a 302 to /next with an
        // unrequested response after it.
        if (path == "/next") {
          if (!sendAll(connection, withLength("200 OK", "", kNextBody.size(), kNextBody))) return;
        } else if (!sendAll(connection, withLength("302 Found", "Location: /next\r\n",
                                                   kFaultBody.size(), kFaultBody) +
                                            smuggledResponse())) {
          return;
        }
        break;
      case Misbehaviour::kManySetCookies: {
        // Built once and shared by all workers; a local static's first initialization is
        // thread-safe in C++.
        static const std::string answer = manySetCookies();
        if (!sendAll(connection, answer)) return;
        break;
      }
      case Misbehaviour::kRedirectsToItself:
        // The redirect points at the request's own path, so following it repeats the request.
        if (!sendAll(connection,
                     withLength("302 Found", "Location: " + path + "\r\n", 5, "again"))) {
          return;
        }
        break;
      case Misbehaviour::kGzipUnasked: {
        const std::string body = gzipStored(kFaultBody);
        if (!sendAll(connection,
                     withLength("200 OK", "Content-Type: text/html\r\nContent-Encoding: gzip\r\n",
                                body.size(), body))) {
          return;
        }
        break;
      }
      // No Content-Length, so the body ends only when the connection closes after streamLimit_
      // bytes.
      case Misbehaviour::kStreamsForever:
        if (sendAll(connection,
                    "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\nConnection: close\r\n\r\n") &&
            stream(connection, streamLimit_, false)) {
          drain(connection);
        }
        return;
      case Misbehaviour::kEndlessHeader:
        // Only a status line, then filler header lines with no blank line to end the header, cut
        // at streamLimit_ bytes.
        if (sendAll(connection, "HTTP/1.1 200 OK\r\n") && stream(connection, streamLimit_, true)) {
          drain(connection);
        }
        return;
      // Certificate faults never get here since they use tls_; kNeverReads and kNeverAnswers
      // return earlier.
      default:
        return;
    }
  }
}

}  // namespace quelvo::testing
