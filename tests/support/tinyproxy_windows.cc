#include "support/tinyproxy.h"

namespace quelvo::testing {

// The proxy is a Linux program: under Wine the proxy tests skip (see kMissing).
bool TinyProxy::installed() { return false; }

TinyProxy::TinyProxy(const std::string&, const std::string&) {}

TinyProxy::~TinyProxy() = default;

std::string TinyProxy::address() const { return "127.0.0.1:" + std::to_string(port_); }

std::string TinyProxy::log() const { return kMissing; }

}  // namespace quelvo::testing
