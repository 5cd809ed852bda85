/*
 * Builds the test certificate set with OpenSSL. issue() makes an EC P-256 key and an X.509 v3
 * certificate, signed by the given issuer or by itself, and store() turns each into PEM text plus
 * .pem and .key files. make() issues the authority first, because the other four are signed with
 * its key, and writes everything into a fresh mkdtemp directory. testCertificates() runs make()
 * once through a function-local static Holder, whose destructor removes that directory at process
 * exit. Any OpenSSL failure throws from require() out of that first call.
 */
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <stdexcept>

#include "platform/http_transport.h"
#include "support/test_certificates.h"

namespace quelvo::testing {

namespace {

// Deleters that let unique_ptr free OpenSSL objects with their own free functions.
struct KeyFree {
  void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertFree {
  void operator()(X509* cert) const { X509_free(cert); }
};
struct BioFree {
  void operator()(BIO* bio) const { BIO_free(bio); }
};
struct ExtFree {
  void operator()(X509_EXTENSION* ext) const { X509_EXTENSION_free(ext); }
};
using Key = std::unique_ptr<EVP_PKEY, KeyFree>;
using Cert = std::unique_ptr<X509, CertFree>;

// Seconds in a day (86400), used as the unit for the validity offsets.
constexpr long kDay = 24 * 60 * 60;

struct Issued {
  Key key;
  Cert cert;
};

// Throws rather than returns, so one failed step aborts the whole set instead of leaving a
// half-made certificate.
void require(bool ok, const char* what) {
  if (!ok) throw std::runtime_error(std::string("making test certificates: ") + what);
}

void addExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  // The context needs both issuer and subject, so that "hash" reads the subject's key and "keyid"
  // reads the issuer's identifier.
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  std::unique_ptr<X509_EXTENSION, ExtFree> ext(
      X509V3_EXT_nconf_nid(nullptr, &ctx, nid, value.c_str()));
  require(ext != nullptr, "extension");
  require(X509_add_ext(cert, ext.get(), -1) == 1, "add extension");
}

// A certificate for commonName; signed by issuer (or by itself when issuer is null), valid
// from notBefore to notAfter seconds from now.
Issued issue(const std::string& commonName, const std::vector<std::string>& hosts, bool authority,
             const Issued* issuer, long notBefore, long notAfter, long serial) {
  Issued made;
  // The key is made before the certificate because the subject key identifier is later hashed from
  // it.
  made.key.reset(EVP_EC_gen("P-256"));
  require(made.key != nullptr, "key");
  made.cert.reset(X509_new());
  X509* cert = made.cert.get();
  require(cert != nullptr, "certificate");
  // Version values count from zero, so 2 means X.509 v3, which extensions require.
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  // Offsets are seconds from now: the expired certificate gets -10*kDay to -kDay, so it ended a
  // day ago.
  X509_gmtime_adj(X509_getm_notBefore(cert), notBefore);
  X509_gmtime_adj(X509_getm_notAfter(cert), notAfter);
  X509_set_pubkey(cert, made.key.get());
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "O", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>("Quelvo tests"), -1, -1, 0);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                             reinterpret_cast<const unsigned char*>(commonName.c_str()), -1, -1, 0);
  // A self-signed certificate names itself as issuer and is signed with its own key.
  X509* signer = issuer ? issuer->cert.get() : cert;
  X509_set_issuer_name(cert, X509_get_subject_name(signer));
  addExtension(cert, signer, NID_subject_key_identifier, "hash");
  if (authority) {
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:TRUE");
    addExtension(cert, signer, NID_key_usage, "critical,keyCertSign,cRLSign");
  } else {
    std::string names;
    for (const std::string& host : hosts) names += (names.empty() ? "DNS:" : ",DNS:") + host;
    for (const std::string& host : hosts) {
      if (host == "localhost") names += ",IP:127.0.0.1";
    }
    addExtension(cert, signer, NID_basic_constraints, "critical,CA:FALSE");
    addExtension(cert, signer, NID_key_usage, "critical,digitalSignature,keyEncipherment");
    addExtension(cert, signer, NID_ext_key_usage, "serverAuth");
    addExtension(cert, signer, NID_subject_alt_name, names);
    // The authority key identifier is copied from the issuer's subject key identifier, so it is
    // added only when there is an issuer.
    if (issuer) addExtension(cert, signer, NID_authority_key_identifier, "keyid");
  }
  EVP_PKEY* signingKey = issuer ? issuer->key.get() : made.key.get();
  require(X509_sign(cert, signingKey, EVP_sha256()) > 0, "signing");
  return made;
}

std::string pemOf(const Issued& issued, bool key) {
  // Writes into a memory buffer; the key PEM is unencrypted because no cipher is given.
  std::unique_ptr<BIO, BioFree> bio(BIO_new(BIO_s_mem()));
  require(bio != nullptr, "buffer");
  if (key) {
    require(PEM_write_bio_PrivateKey(bio.get(), issued.key.get(), nullptr, nullptr, 0, nullptr,
                                     nullptr) == 1,
            "key PEM");
  } else {
    require(PEM_write_bio_X509(bio.get(), issued.cert.get()) == 1, "certificate PEM");
  }
  char* data = nullptr;
  const long size = BIO_get_mem_data(bio.get(), &data);
  // The data pointer belongs to the buffer, so it is copied here before the buffer is freed.
  return std::string(data, static_cast<std::size_t>(size));
}

void writeFile(const std::string& path, const std::string& content) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  // A failed open or write leaves the stream false, and this turns that into an exception.
  require(static_cast<bool>(out), "writing a PEM file");
}

TestCertificate store(const Issued& issued, const std::string& directory, const std::string& name) {
  TestCertificate made;
  made.certificatePem = pemOf(issued, false);
  made.keyPem = pemOf(issued, true);
  made.certificatePath = directory + "/" + name + ".pem";
  made.keyPath = directory + "/" + name + ".key";
  writeFile(made.certificatePath, made.certificatePem);
  writeFile(made.keyPath, made.keyPem);
  return made;
}

// Removes the process's directory when the process ends.
struct Holder {
  TestCertificates set;
  ~Holder() {
    std::error_code ignored;
    if (!set.directory.empty()) std::filesystem::remove_all(set.directory, ignored);
  }
};

TestCertificates make() {
  TestCertificates set;
  std::string pattern = (std::filesystem::temp_directory_path() / "quelvo-certs-XXXXXX").string();
  // mkdtemp creates a uniquely named directory, so concurrent test processes never share files.
  require(mkdtemp(pattern.data()) != nullptr, "temporary directory");
  set.directory = pattern;

  // Every certificate's validity starts a day back, which tolerates small clock differences;
  // serials 1 to 5 keep the five distinct.
  const Issued authority = issue("Quelvo Test Authority", {}, true, nullptr, -kDay, 30 * kDay, 1);
  const Issued server =
      issue("quelvo test server", kTestHosts, false, &authority, -kDay, 30 * kDay, 2);
  const Issued expired =
      issue("quelvo expired server", kTestHosts, false, &authority, -10 * kDay, -kDay, 3);
  const Issued selfSigned =
      issue("quelvo self-signed server", kTestHosts, false, nullptr, -kDay, 30 * kDay, 4);
  const Issued otherHost =
      issue("other.example", {"other.example"}, false, &authority, -kDay, 30 * kDay, 5);
  set.authority = store(authority, set.directory, "authority");
  set.server = store(server, set.directory, "server");
  set.expired = store(expired, set.directory, "expired");
  set.selfSigned = store(selfSigned, set.directory, "self-signed");
  set.otherHost = store(otherHost, set.directory, "other-host");
  return set;
}

}  // namespace

const TestCertificates& testCertificates() {
  // A function-local static is initialized once and thread-safely; if make() throws, the next call
  // tries again.
  static const Holder holder{make()};
  return holder.set;
}

// Linux builds always serve TLS themselves.
const char* noTlsServerReason() { return nullptr; }

}  // namespace quelvo::testing
