/*
 * Takes the test certificates from the TLS front instead of making them. fetchPem asks the front
 * for one PEM, FrontCertificates gathers all five into one set once per process, and
 * testCertificates() and noTlsServerReason() both read that one object.
 */
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <system_error>

#include "support/test_certificates.h"
#include "support/tls_front.h"

// The certificates live in the TLS front outside Wine (tls_front.h): here each one carries the
// front's name for it in certificatePath (its key never leaves the front), and the authority's
// PEM is also written to a file of this process, for a client that wants a file.

namespace quelvo::testing {
namespace {

std::string fetchPem(const std::string& request) {
  const net::Socket sock = askTlsFront(request);
  if (sock == net::kNoSocket) return std::string();
  std::string pem = readFrontAnswer(sock, FrontAnswer::kWhole);
  net::closeSocket(sock);
  // Any answer that does not begin as a PEM certificate counts as missing.
  return pem.find("-----BEGIN CERTIFICATE-----") == 0 ? pem : std::string();
}

struct FrontCertificates {
  TestCertificates set;
  // Set only after all five certificates arrived and the authority file was written.
  bool complete = false;

  FrontCertificates() {
    // A port of 0 means no front is named, so the set stays empty.
    if (tlsFrontPort() == 0) return;
    // Only the certificate is fetched; keyPem and keyPath stay empty for the certificates taken
    // here.
    const auto take = [](TestCertificate& certificate, const char* kind) {
      certificate.certificatePem = fetchPem(std::string("pem ") + kind);
      certificate.certificatePath = std::string(kTlsFrontPathPrefix) + kind;
      return !certificate.certificatePem.empty();
    };
    set.authority.certificatePem = fetchPem("authority");
    if (set.authority.certificatePem.empty() || !take(set.server, "server") ||
        !take(set.expired, "expired") || !take(set.selfSigned, "self") ||
        !take(set.otherHost, "other")) {
      return;
    }
    std::error_code error;
    const auto folder = std::filesystem::temp_directory_path(error) /
                        ("quelvo-tls-front-" + std::to_string(::GetCurrentProcessId()));
    std::filesystem::create_directories(folder, error);
    const auto file = folder / "authority.pem";
    std::ofstream(file, std::ios::binary) << set.authority.certificatePem;
    set.directory = folder.string();
    set.authority.certificatePath = file.string();
    complete = true;
  }
  ~FrontCertificates() {
    std::error_code error;
    if (!set.directory.empty()) std::filesystem::remove_all(set.directory, error);
  }
  FrontCertificates(const FrontCertificates&) = delete;
  FrontCertificates& operator=(const FrontCertificates&) = delete;
};

const FrontCertificates& front() {
  static const FrontCertificates certificates;
  return certificates;
}

}  // namespace

const TestCertificates& testCertificates() {
  static const TestCertificates none;
  // An incomplete set is never handed out, only an empty one.
  return front().complete ? front().set : none;
}

const char* noTlsServerReason() {
  // Checked in this order so that a missing front is reported before a front that failed.
  if (tlsFrontPort() == 0) {
    return "the Windows test build serves TLS only through the TLS front outside Wine "
           "(tests/support/tls_front.py), and QUELVO_TLS_FRONT names none: test skipped";
  }
  if (!front().complete) {
    return "the TLS front named by QUELVO_TLS_FRONT did not hand out the test certificates: "
           "test skipped";
  }
  return nullptr;
}

}  // namespace quelvo::testing
