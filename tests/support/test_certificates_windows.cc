#include <winsock2.h>
#include <ws2tcpip.h>

#include <chrono>
#include <cstdlib>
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

constexpr char kPathPrefix[] = "tls-front:";
constexpr int kAnswerWaitMs = 10000;

int frontPort() {
  const char* value = std::getenv("QUELVO_TLS_FRONT");
  if (value == nullptr) return 0;
  const int port = std::atoi(value);
  return port > 0 && port < 65536 ? port : 0;
}

// A connection to the front with this request line sent, or kNoSocket.
net::Socket askFront(const std::string& request) {
  const int port = frontPort();
  if (port == 0) return net::kNoSocket;
  // Winsock is started by the first socket of sockets.h; starting it again only counts.
  WSADATA data;
  if (::WSAStartup(MAKEWORD(2, 2), &data) != 0) return net::kNoSocket;
  const SOCKET sock = ::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (sock == INVALID_SOCKET) return net::kNoSocket;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = ::htons(static_cast<u_short>(port));
  address.sin_addr.s_addr = ::htonl(INADDR_LOOPBACK);
  const net::Socket result = static_cast<net::Socket>(sock);
  if (::connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    net::closeSocket(result);
    return net::kNoSocket;
  }
  const std::string line = request + "\n";
  std::size_t sent = 0;
  while (sent < line.size()) {
    const long n = net::sendSome(result, line.data() + sent, line.size() - sent);
    if (n <= 0) {
      net::closeSocket(result);
      return net::kNoSocket;
    }
    sent += static_cast<std::size_t>(n);
  }
  return result;
}

// Reads until the front ends the connection (untilLineEnd false) or the first line ends.
std::string readAnswer(net::Socket sock, bool untilLineEnd) {
  std::string answer;
  char buffer[4096];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kAnswerWaitMs);
  while (std::chrono::steady_clock::now() < deadline) {
    if (!net::readableWithin(sock, 100)) continue;
    const long n = net::receiveSome(sock, buffer, untilLineEnd ? 1 : sizeof buffer);
    if (n <= 0) break;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (untilLineEnd && answer.back() == '\n') break;
  }
  return answer;
}

std::string fetchPem(const std::string& request) {
  const net::Socket sock = askFront(request);
  if (sock == net::kNoSocket) return std::string();
  std::string pem = readAnswer(sock, false);
  net::closeSocket(sock);
  return pem.find("-----BEGIN CERTIFICATE-----") == 0 ? pem : std::string();
}

struct FrontCertificates {
  TestCertificates set;
  bool complete = false;

  FrontCertificates() {
    if (frontPort() == 0) return;
    const auto take = [](TestCertificate& certificate, const char* kind) {
      certificate.certificatePem = fetchPem(std::string("pem ") + kind);
      certificate.certificatePath = std::string(kPathPrefix) + kind;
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
  return front().complete ? front().set : none;
}

const char* noTlsServerReason() {
  if (frontPort() == 0) {
    return "the Windows test build serves TLS only through the TLS front outside Wine "
           "(tests/support/tls_front.py), and QUELVO_TLS_FRONT names none: test skipped";
  }
  if (!front().complete) {
    return "the TLS front named by QUELVO_TLS_FRONT did not hand out the test certificates: "
           "test skipped";
  }
  return nullptr;
}

TlsFrontListener openTlsFrontListener(const TestCertificate& certificate, int plainPort) {
  TlsFrontListener listener;
  const std::string& path = certificate.certificatePath;
  if (path.rfind(kPathPrefix, 0) != 0 || plainPort <= 0) return listener;
  const std::string kind = path.substr(sizeof kPathPrefix - 1);
  listener.control = askFront("serve " + kind + " " + std::to_string(plainPort));
  if (listener.control == net::kNoSocket) return listener;
  const std::string answer = readAnswer(listener.control, true);
  const int port = std::atoi(answer.c_str());
  if (port <= 0 || port >= 65536) {
    net::closeSocket(listener.control);
    listener.control = net::kNoSocket;
    return listener;
  }
  listener.port = port;
  return listener;
}

}  // namespace quelvo::testing
