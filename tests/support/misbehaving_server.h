#pragma once

// A loopback server that misbehaves on purpose, for fault-injection tests of the fetches.
//
// One MisbehavingServer shows one fault on every connection it accepts: it never reads, never
// answers, stalls in the middle of the header or after it, cuts a body, announces a length that
// the body does not have, floods the header with Set-Cookie lines or with lines that never end,
// redirects to itself forever, sends a gzip body that nobody asked for, streams a body without
// end, or shows a certificate that must be refused. Every connection is served on a thread of
// its own (at most kMaxConnections at once), and every wait is bounded: a connection lives at
// most kConnectionLife, and stop() (or the destructor) ends them all within a few tens of
// milliseconds and joins the threads. Whatever streams "without end" is capped by the server's
// own limit, after which it stalls until the client goes.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace quelvo::testing {

class LoopbackServer;

enum class Misbehaviour {
  kNeverReads,             // accepts and never reads a byte nor answers
  kNeverAnswers,           // reads the request (and every byte after it), never answers
  kHalfHeaderThenStalls,   // a status line and half a header, never the empty line
  kHeaderThenStalls,       // a whole header announcing a body of 1000 bytes, then silence
  kChunkCutHalfWay,        // chunked: kFaultBody out of a chunk twice as long, then closes
  kLengthBeyondBody,       // Content-Length twice kFaultBody's, kFaultBody, then closes
  kLengthShortOfBody,      // 200 whose Content-Length covers kFaultBody, followed at once by the
                           // bytes of a second response (kSmuggledBody) that nobody asked for
  kShortRedirect,          // the same with a 302 to "/next"; "/next" answers kNextBody
  kManySetCookies,         // kSetCookieCount lines "Set-Cookie: c<i>=<i>", then kFaultBody
  kRedirectsToItself,      // a 302 to the requested path, for every request
  kGzipUnasked,            // "Content-Encoding: gzip" on gzipStored(kFaultBody), never asked for
  kStreamsForever,         // 200 without a length, body bytes at full speed up to the limit,
                           // then silence
  kEndlessHeader,          // a status line, then header lines at full speed up to the limit,
                           // then silence
  kExpiredCertificate,     // TLS, certificate of the test authority expired yesterday
  kSelfSignedCertificate,  // TLS, certificate signed by itself
  kOtherHostCertificate,   // TLS, certificate for another host than localhost
};

// The body of the answers that have one; the part of a cut body that arrives.
inline constexpr std::string_view kFaultBody =
    "<html><body>fault body 0123456789 abcdefghijklmnopqrstuvwxyz</body></html>";
// The body of the response hidden behind a too-short Content-Length.
inline constexpr std::string_view kSmuggledBody = "SMUGGLED second response";
// What "/next" answers to kShortRedirect's redirect.
inline constexpr std::string_view kNextBody = "the real next page";
inline constexpr int kSetCookieCount = 10000;

// How much kStreamsForever and kEndlessHeader send before they stall, unless told otherwise.
inline constexpr std::uint64_t kDefaultStreamLimit = std::uint64_t{64} << 20;
inline constexpr int kMaxConnections = 64;
inline constexpr std::chrono::seconds kConnectionLife{30};

// A gzip member that holds data in stored (uncompressed) deflate blocks, with its CRC-32 and
// size: what a gzip decoder turns back into data, and which is not data itself.
std::string gzipStored(std::string_view data);

// The byte at offset i of kStreamsForever's body.
char streamByte(std::uint64_t offset);

// This process's resident memory now, and its peak since the last resetPeakResident(), in KiB
// (VmRSS and VmHWM of /proc/self/status); -1 when they cannot be read.
long residentKib();
long peakResidentKib();
// Starts a new peak from the present resident size; false when the system refuses.
bool resetPeakResident();

// Whether this system's tests can show the fault: a certificate fault needs a TLS server, which
// the Windows test build does not have (noTlsServerReason()), a header that stops half way
// or never ends crashes Wine's WinHTTP and is misread by Wine's WinInet, and both take a chunk
// cut half way for the end.
[[nodiscard]] bool faultAvailable(Misbehaviour how);

class MisbehavingServer {
 public:
  explicit MisbehavingServer(Misbehaviour how, std::uint64_t streamLimit = kDefaultStreamLimit);
  ~MisbehavingServer();
  MisbehavingServer(const MisbehavingServer&) = delete;
  MisbehavingServer& operator=(const MisbehavingServer&) = delete;

  bool listening() const;
  int port() const { return port_; }
  // "http://127.0.0.1:port" followed by path; "https://localhost:port..." for a certificate
  // fault, so that the name checked is one the certificates are about.
  std::string url(std::string_view path = "/") const;

  // Connections accepted so far (for a certificate fault: requests that got through).
  int connections() const;
  // The header of each request read, as received, in order of arrival.
  std::vector<std::string> requests() const;
  // Every byte written to the clients, headers included.
  std::uint64_t bytesSent() const { return bytesSent_; }

  void stop();

 private:
  void serve();
  void handle(std::intptr_t connection);
  bool sendAll(std::intptr_t connection, std::string_view bytes);
  bool stream(std::intptr_t connection, std::uint64_t total, bool asHeaderLines);
  // Reads one request's header (and the body its Content-Length announces); false when the
  // client went, or the server stops, first.
  bool readRequest(std::intptr_t connection, std::string& pending, std::string& head);
  void drain(std::intptr_t connection);
  void holdWithoutReading(std::intptr_t connection);
  bool alive(std::chrono::steady_clock::time_point deadline) const;

  Misbehaviour how_;
  std::uint64_t streamLimit_;
  std::intptr_t listenFd_ = -1;  // a net::Socket (support/sockets.h)
  int port_ = 0;
  std::unique_ptr<LoopbackServer> tls_;
  std::thread acceptor_;
  std::atomic_bool stopping_{false};
  std::atomic<std::uint64_t> bytesSent_{0};
  std::atomic_int active_{0};
  mutable std::mutex mutex_;
  int accepted_ = 0;
  std::vector<std::thread> workers_;
  std::vector<std::string> requests_;
};

}  // namespace quelvo::testing
