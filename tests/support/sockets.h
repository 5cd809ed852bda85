#pragma once

// The few socket calls that the raw test servers make, the same on Linux and on Winsock. A
// socket is held as a number wide enough for either system's handle; kNoSocket is none.

#include <cstddef>
#include <cstdint>

namespace quelvo::testing::net {

using Socket = std::intptr_t;
inline constexpr Socket kNoSocket = -1;

// A TCP socket bound to 127.0.0.1 at a port that the system picks (put into *port), listening
// when listen is true; kNoSocket when any step failed.
[[nodiscard]] Socket boundLoopbackSocket(int* port, bool listen);
// A connection to 127.0.0.1:port, or kNoSocket when none was made.
[[nodiscard]] Socket connectToLoopback(int port);
// A waiting connection, or kNoSocket when none came within waitMs. The connection never blocks:
// wait with readableWithin or writableWithin before each call, so that a client that stops reading
// without closing cannot hold a server's thread in a send.
[[nodiscard]] Socket acceptWithin(Socket listening, int waitMs);
void closeSocket(Socket socket);

// Whether the socket can be read (data, or the peer's end) or written within waitMs.
[[nodiscard]] bool readableWithin(Socket socket, int waitMs);
[[nodiscard]] bool writableWithin(Socket socket, int waitMs);
// Whether the peer closed or reset its side within waitMs, without reading any data.
[[nodiscard]] bool peerGoneWithin(Socket socket, int waitMs);

// One send() or recv(): the byte count, or <= 0 when the connection is over.
[[nodiscard]] long sendSome(Socket socket, const char* data, std::size_t size);
[[nodiscard]] long receiveSome(Socket socket, char* buffer, std::size_t size);

}  // namespace quelvo::testing::net
