#pragma once

// Certificates for the HTTPS test servers, made once per test process with OpenSSL and written
// as PEM files into a directory of that process (removed when it ends).
//
// One test authority signs the good server certificate, which names every host that the tests
// route to loopback (kTestHosts, plus 127.0.0.1), an expired one for the same hosts, and one for
// another host only. A self-signed certificate for the same hosts has no authority at all. Trust
// the authority in a client's transport with trustTestAuthority().
// On Linux all keys are EC P-256, so making the set takes a few milliseconds; the Windows tests'
// TLS front makes RSA keys, which Wine's certificate checks always accept (tls_front.py).

#include <string>
#include <vector>

#include "platform/http_transport.h"

namespace quelvo::testing {

// The host names in the good, expired and self-signed certificates.
extern const std::vector<std::string> kTestHosts;

struct TestCertificate {
  std::string certificatePem;
  std::string keyPem;
  std::string certificatePath;
  std::string keyPath;
};

struct TestCertificates {
  std::string directory;
  TestCertificate authority;
  TestCertificate server;      // kTestHosts, signed by the authority, valid now
  TestCertificate expired;     // kTestHosts, signed by the authority, expired yesterday
  TestCertificate selfSigned;  // kTestHosts, signed by itself
  TestCertificate otherHost;   // "other.example" only, signed by the authority
};

// The set of this process, made on first use. Empty where noTlsServerReason() says why.
const TestCertificates& testCertificates();

// Why the tests of this system have no TLS server (so no certificates either), or nullptr when
// they have: the Windows edition's tests have no OpenSSL to serve TLS with. A test that needs one
// skips: if (const char* why = noTlsServerReason()) GTEST_SKIP() << why;
[[nodiscard]] const char* noTlsServerReason();

// Makes a transport of this configuration trust the test authority (besides the system's).
void trustTestAuthority(platform::TransportConfig& config);

}  // namespace quelvo::testing
