#include "support/test_certificates.h"

namespace quelvo::testing {

// OpenSSL is not built for the cross compiler, so nothing here can make certificates or serve
// TLS; the transport's own TLS tests use servers that a script starts outside Wine.
const TestCertificates& testCertificates() {
  static const TestCertificates none;
  return none;
}

const char* noTlsServerReason() {
  return "the Windows test build has no TLS server (no OpenSSL for it): test skipped";
}

}  // namespace quelvo::testing
