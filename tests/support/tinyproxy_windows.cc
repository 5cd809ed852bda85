#include <cstdlib>
#include <string>

#include "support/tinyproxy.h"
#include "support/tls_front.h"

// The proxy runs outside Wine, in the TLS front (tls_front.h), with the same configuration as the
// Linux tests give it; this object holds the front's connection for it.

namespace quelvo::testing {

bool TinyProxy::installed() {
  const net::Socket control = askTlsFront("proxy-installed");
  if (control == net::kNoSocket) return false;
  const std::string answer = readFrontAnswer(control, FrontAnswer::kLine);
  net::closeSocket(control);
  return answer == "yes\n";
}

TinyProxy::TinyProxy(const std::string& user, const std::string& password) {
  const net::Socket control = askTlsFront("proxy " + user + " " + password);
  if (control == net::kNoSocket) return;
  const std::string answer = readFrontAnswer(control, FrontAnswer::kLine);
  const int port = std::atoi(answer.c_str());
  if (port <= 0 || port >= 65536) {
    net::closeSocket(control);
    return;
  }
  frontControl_ = control;
  port_ = port;
  running_ = true;
}

TinyProxy::~TinyProxy() {
  if (frontControl_ != net::kNoSocket) net::closeSocket(frontControl_);
}

std::string TinyProxy::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyProxy::log() const {
  if (port_ == 0) return "the TLS front started no tinyproxy";
  const net::Socket control = askTlsFront("proxy-log " + std::to_string(port_));
  if (control == net::kNoSocket) return "the TLS front did not answer";
  const std::string text = readFrontAnswer(control, FrontAnswer::kWhole);
  net::closeSocket(control);
  return "tinyproxy log:\n" + text;
}

}  // namespace quelvo::testing
