#pragma once

// The Windows test build's TLS servers and proxy: it has no TLS library to serve with, and the
// proxy is a Linux program, so a process outside Wine (tests/support/tls_front.py, which runs the
// test program and gives it its control port in QUELVO_TLS_FRONT) holds the certificates, puts a
// TLS listener in front of a plain loopback server, and runs a proxy, on request. A listener or
// a proxy lives as long as the control connection that asked for it.

#include <string>

#include "support/sockets.h"

namespace quelvo::testing {

struct TestCertificate;

// A certificate of the front's names the kind the front knows it by (certificatePath is this
// prefix and the kind): its key never leaves the front.
inline constexpr char kTlsFrontPathPrefix[] = "tls-front:";

// The front's control port from QUELVO_TLS_FRONT; 0 when the program runs without one.
[[nodiscard]] int tlsFrontPort();

// A connection to the front with this request line sent, or kNoSocket.
[[nodiscard]] net::Socket askTlsFront(const std::string& request);

enum class FrontAnswer {
  kLine,   // up to and with the first line end: the front keeps the connection open
  kWhole,  // everything until the front ends the connection
};
// What the front answered, read for at most a few seconds.
[[nodiscard]] std::string readFrontAnswer(net::Socket control, FrontAnswer extent);

struct TlsFrontListener {
  net::Socket control = net::kNoSocket;  // closing it closes the listener
  int port = 0;                          // where TLS is served; 0 when the front said no
};

// A TLS listener with this certificate (one of testCertificates()) in front of
// 127.0.0.1:plainPort. Bounded: a front that does not answer within a few seconds gives none.
[[nodiscard]] TlsFrontListener openTlsFrontListener(const TestCertificate& certificate,
                                                    int plainPort);

}  // namespace quelvo::testing
