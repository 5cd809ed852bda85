#include <winsock2.h>
#include <ws2tcpip.h>

#include <algorithm>
#include <chrono>
#include <climits>
#include <thread>

#include "support/sockets.h"

namespace quelvo::testing::net {
namespace {

SOCKET handle(Socket socket) { return static_cast<SOCKET>(socket); }

// Winsock must be started once before the first socket; it stays started until the test
// program ends.
bool winsockStarted() {
  static const bool started = [] {
    WSADATA data;
    return ::WSAStartup(MAKEWORD(2, 2), &data) == 0;
  }();
  return started;
}

bool waitFor(Socket socket, bool forWriting, int waitMs) {
  fd_set set;
  FD_ZERO(&set);
  FD_SET(handle(socket), &set);
  timeval limit{waitMs / 1000, (waitMs % 1000) * 1000};
  return ::select(0, forWriting ? nullptr : &set, forWriting ? &set : nullptr, nullptr, &limit) > 0;
}

int clamp(std::size_t size) { return static_cast<int>(std::min<std::size_t>(size, INT_MAX)); }

// 127.0.0.1 at the port; 0 lets the system pick one.
sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<u_short>(port));
  return address;
}

}  // namespace

Socket boundLoopbackSocket(int* port, bool listen) {
  if (!winsockStarted()) return kNoSocket;
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return kNoSocket;
  sockaddr_in address = loopbackAddress(0);
  int length = sizeof address;
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (listen && ::listen(sock, 16) != 0)) {
    ::closesocket(sock);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return static_cast<Socket>(sock);
}

Socket connectToLoopback(int port) {
  if (!winsockStarted()) return kNoSocket;
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return kNoSocket;
  const sockaddr_in address = loopbackAddress(port);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::closesocket(sock);
    return kNoSocket;
  }
  return static_cast<Socket>(sock);
}

Socket acceptWithin(Socket listening, int waitMs) {
  if (!waitFor(listening, false, waitMs)) return kNoSocket;
  const SOCKET connection = ::accept(handle(listening), nullptr, nullptr);
  if (connection == INVALID_SOCKET) return kNoSocket;
  u_long nonBlocking = 1;
  if (::ioctlsocket(connection, FIONBIO, &nonBlocking) != 0) {
    ::closesocket(connection);
    return kNoSocket;
  }
  return static_cast<Socket>(connection);
}

void closeSocket(Socket socket) {
  if (socket != kNoSocket) ::closesocket(handle(socket));
}

bool readableWithin(Socket socket, int waitMs) { return waitFor(socket, false, waitMs); }

bool writableWithin(Socket socket, int waitMs) { return waitFor(socket, true, waitMs); }

bool peerGoneWithin(Socket socket, int waitMs) {
  // Winsock has no event for the peer's end alone: a readable socket whose peek finds no byte
  // (or an error) has lost its peer. Data that the peer sent stays unread; the wait then lasts
  // its full time so that the caller does not spin.
  if (!waitFor(socket, false, waitMs)) return false;
  char byte;
  if (::recv(handle(socket), &byte, 1, MSG_PEEK) <= 0) return true;
  std::this_thread::sleep_for(std::chrono::milliseconds(waitMs));
  return false;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
  return ::send(handle(socket), data, clamp(size), 0);
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  return ::recv(handle(socket), buffer, clamp(size), 0);
}

}  // namespace quelvo::testing::net
