/*
 * Holds the test host list and the hook that makes a transport trust the test authority, shared by
 * the Linux and Windows sources.
 */
#include "support/test_certificates.h"

namespace quelvo::testing {

const std::vector<std::string> kTestHosts = {"v.douyin.com",   "www.iesdouyin.com", "ixigua.com",
                                             "www.ixigua.com", "media.example",     "localhost"};

void trustTestAuthority(platform::TransportConfig& config) {
  config.extraAuthority = testCertificates().authority.certificatePem;
}

}  // namespace quelvo::testing
