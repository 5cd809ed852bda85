#pragma once

// A real HTTP proxy for the proxy paths of the fetches: Debian's tinyproxy, started in the
// foreground on a free loopback port with Basic credentials, and stopped (and waited for) when
// the object goes. It accepts clients from 127.0.0.1 only and tunnels CONNECT to any port.
// tinyproxy checks the Proxy-Authorization header of each request (and of each CONNECT) and
// answers 407 without it.
//
//   if (!TinyProxy::installed()) GTEST_SKIP() << TinyProxy::kMissing;
//   TinyProxy proxy("user", "secret");
//   ASSERT_TRUE(proxy.running()) << proxy.log();
//   ... fetch with proxy = proxy.address() ...

#include <sys/types.h>

#include <cstdint>
#include <string>

namespace quelvo::testing {

class TinyProxy {
 public:
  static constexpr const char* kBinary = "/usr/bin/tinyproxy";
#ifdef _WIN32
  static constexpr const char* kMissing =
      "tinyproxy is a Linux program, which runs for a Windows test through the TLS front outside "
      "Wine (tests/support/tls_front.py); there is no front, or it has no tinyproxy: proxy test "
      "skipped";
#else
  static constexpr const char* kMissing =
      "tinyproxy is not installed (/usr/bin/tinyproxy, package tinyproxy-bin): proxy test skipped";
#endif
  // On Windows: the TLS front is there and has tinyproxy.
  static bool installed();

  TinyProxy(const std::string& user, const std::string& password);
  ~TinyProxy();
  TinyProxy(const TinyProxy&) = delete;
  TinyProxy& operator=(const TinyProxy&) = delete;

  // It accepted a connection within five seconds of its start.
  bool running() const { return running_; }
  int port() const { return port_; }
  // "127.0.0.1:port", as a fetch's proxy text.
  std::string address() const;
  // What it wrote so far, for failure messages.
  std::string log() const;

 private:
  std::string directory_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool running_ = false;
#ifdef _WIN32
  // The front's connection for this proxy: the proxy runs until it is closed.
  std::intptr_t frontControl_ = -1;
#endif
};

}  // namespace quelvo::testing
