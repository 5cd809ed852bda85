#pragma once

// The Windows test build's TLS servers: it has no TLS library to serve with, so a process outside
// Wine (tests/support/tls_front.py, which runs the test program and gives it its control port in
// QUELVO_TLS_FRONT) holds the certificates and puts a TLS listener in front of a plain loopback
// server on request. The listener lives as long as the control connection that asked for it.

#include <string>

#include "support/sockets.h"

namespace quelvo::testing {

struct TestCertificate;

struct TlsFrontListener {
  net::Socket control = net::kNoSocket;  // closing it closes the listener
  int port = 0;                          // where TLS is served; 0 when the front said no
};

// A TLS listener with this certificate (one of testCertificates()) in front of
// 127.0.0.1:plainPort. Bounded: a front that does not answer within a few seconds gives none.
[[nodiscard]] TlsFrontListener openTlsFrontListener(const TestCertificate& certificate,
                                                    int plainPort);

}  // namespace quelvo::testing
