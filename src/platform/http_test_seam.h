#pragma once

// What the tests change in the HTTP transport, in code only: the product itself calls none of
// these, and nothing here is read from the environment or from a file. The settings are global
// to the process, guarded by a mutex, and apply to every exchange that starts after the call.

#include <chrono>
#include <string>

namespace quelvo::platform {

// Sends the connections for host:port to 127.0.0.1:loopbackPort instead. The address, the Host
// line and the name that the certificate must carry stay those of host.
void routeHostToLoopback(std::string host, int port, int loopbackPort);

// Trusts the certificate authorities of a PEM text besides the system's.
void trustExtraAuthority(std::string pem);

// The connect time-out and the longest pause for the exchanges that set no time-out of their
// own (instead of kDefaultStallLimit).
void setStallLimit(std::chrono::milliseconds limit);

// Back to no route, no extra authority and the default stall limit.
void clearTestSeam();

// Forgets every cookie of the process-wide store.
void clearProcessCookies();

}  // namespace quelvo::platform
