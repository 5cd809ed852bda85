/*
 * Client side of the TLS front's line protocol. The front's control port is read from the
 * environment, and each request opens its own loopback connection carrying one newline-terminated
 * request line. The answer is read either as one line or to the end of the connection, within a
 * fixed time budget. openTlsFrontListener uses these steps to ask for a TLS listener and keeps the
 * connection open in its result.
 */
#include <chrono>
#include <cstdlib>
#include <string>

#include "support/test_certificates.h"
#include "support/tls_front.h"

namespace quelvo::testing {
namespace {

// The total wait, in milliseconds, for one answer in readFrontAnswer: 10000 ms, or ten seconds.
constexpr int kAnswerWaitMs = 10000;

}  // namespace

int tlsFrontPort() {
  const char* value = std::getenv("QUELVO_TLS_FRONT");
  if (value == nullptr) return 0;
  const int port = std::atoi(value);
  // atoi gives 0 for text that is not a number, so both "abc" and "70000" count as having no
  // front.
  return port > 0 && port < 65536 ? port : 0;
}

net::Socket askTlsFront(const std::string& request) {
  const int port = tlsFrontPort();
  if (port == 0) return net::kNoSocket;
  const net::Socket result = net::connectToLoopback(port);
  if (result == net::kNoSocket) return net::kNoSocket;
  const std::string line = request + "\n";
  std::size_t sent = 0;
  // sendSome may send only part of the line, so the loop resumes at the offset already sent. Any
  // failure closes the socket, so a caller never holds a half-sent request.
  while (sent < line.size()) {
    const long n = net::sendSome(result, line.data() + sent, line.size() - sent);
    if (n <= 0) {
      net::closeSocket(result);
      return net::kNoSocket;
    }
    sent += static_cast<std::size_t>(n);
  }
  return result;
}

std::string readFrontAnswer(net::Socket control, FrontAnswer extent) {
  const bool lineOnly = extent == FrontAnswer::kLine;
  std::string answer;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    // Waiting in 100 ms slices means the deadline is checked at least that often, even when the
    // front is silent.
    if (!net::readableWithin(control, 100)) continue;
    // A line is read a byte at a time, so that nothing after it is taken from the connection.
    const long n = net::receiveSome(control, buffer, lineOnly ? 1 : sizeof buffer);
    // A closed connection or an error ends the read; for kWhole this is the normal end of the
    // answer.
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    // If the deadline passes before a line end arrives, the partial text is returned, and callers'
    // atoi checks decide what it means.
    if (lineOnly && answer.back() == '\n') break;
  }
  return answer;
}

TlsFrontListener openTlsFrontListener(const TestCertificate& certificate, int plainPort) {
  TlsFrontListener listener;
  const std::string& path = certificate.certificatePath;
  // rfind at position 0 is a prefix test. Certificates the front does not hold, and plain ports of
  // 0 or below, return an empty listener without contacting the front.
  if (path.rfind(kTlsFrontPathPrefix, 0) != 0 || plainPort <= 0) return listener;
  // sizeof includes the terminating zero, hence the -1. For example, "tls-front:server" gives the
  // kind "server".
  const std::string kind = path.substr(sizeof kTlsFrontPathPrefix - 1);
  listener.control = askTlsFront("serve " + kind + " " + std::to_string(plainPort));
  if (listener.control == net::kNoSocket) return listener;
  const std::string answer = readFrontAnswer(listener.control, FrontAnswer::kLine);
  const int port = std::atoi(answer.c_str());
  // A refusal or an out-of-range port closes the connection, and the listener comes back empty.
  if (port <= 0 || port >= 65536) {
    net::closeSocket(listener.control);
    listener.control = net::kNoSocket;
    return listener;
  }
  listener.port = port;
  return listener;
}

}  // namespace quelvo::testing
