/*
 * Implements the loopback socket helpers with POSIX calls. Every wait goes through poll on one
 * descriptor, and every socket is created close-on-exec. Accepted connections are made
 * non-blocking, so each send or receive must first wait for readiness.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/sockets.h"

namespace quelvo::testing::net {
namespace {

int fd(Socket socket) { return static_cast<int>(socket); }

// Returns the events poll reported, or 0 on a timeout or a poll failure, so callers only need to
// test against zero.
short waitFor(Socket socket, short events, int waitMs) {
  pollfd watched{fd(socket), events, 0};
  if (::poll(&watched, 1, waitMs) <= 0) return 0;
  return watched.revents;
}

// 127.0.0.1 at the port; 0 lets the system pick one.
sockaddr_in loopbackAddress(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<uint16_t>(port));
  return address;
}

}  // namespace

Socket boundLoopbackSocket(int* port, bool listen) {
  // SOCK_CLOEXEC keeps the socket from being inherited by processes the tests start.
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return kNoSocket;
  const int yes = 1;
  ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // Binding to port 0 lets the system choose; getsockname then reads the chosen port back into
  // address.
  sockaddr_in address = loopbackAddress(0);
  socklen_t length = sizeof address;
  // Any failing step closes the socket so nothing leaks; the listen backlog is 16.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
      (listen && ::listen(sock, 16) != 0)) {
    ::close(sock);
    return kNoSocket;
  }
  *port = ntohs(address.sin_port);
  return sock;
}

Socket connectToLoopback(int port) {
  const int sock = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return kNoSocket;
  const sockaddr_in address = loopbackAddress(port);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    ::close(sock);
    return kNoSocket;
  }
  return sock;
}

Socket acceptWithin(Socket listening, int waitMs) {
  if (waitFor(listening, POLLIN, waitMs) == 0) return kNoSocket;
  // SOCK_NONBLOCK makes a send on a full buffer return at once instead of holding the server's
  // thread.
  const int connection = ::accept4(fd(listening), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
  return connection < 0 ? kNoSocket : connection;
}

void closeSocket(Socket socket) {
  if (socket != kNoSocket) ::close(fd(socket));
}

bool readableWithin(Socket socket, int waitMs) { return waitFor(socket, POLLIN, waitMs) != 0; }

bool writableWithin(Socket socket, int waitMs) {
  const short events = waitFor(socket, POLLOUT, waitMs);
  return events != 0;
}

bool peerGoneWithin(Socket socket, int waitMs) {
  // POLLRDHUP asks only for the peer's half-close, so unread data alone does not end the wait
  // early; poll always reports POLLHUP and POLLERR.
  return (waitFor(socket, POLLRDHUP, waitMs) & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

long sendSome(Socket socket, const char* data, std::size_t size) {
  // MSG_NOSIGNAL turns a write to a closed peer into an error return instead of SIGPIPE, which
  // would end the test process.
  return static_cast<long>(::send(fd(socket), data, size, MSG_NOSIGNAL));
}

long receiveSome(Socket socket, char* buffer, std::size_t size) {
  return static_cast<long>(::recv(fd(socket), buffer, size, 0));
}

}  // namespace quelvo::testing::net
