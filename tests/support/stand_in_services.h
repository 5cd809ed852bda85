#pragma once

// The video services, as the resolvers and the download see them, answered on loopback.
//
// One plain and one TLS server on 127.0.0.1 (LoopbackServer, with the test certificate of
// test_certificates.h) answer for every host below; the services' client routes each host's ports
// 80 and 443 to them, so the addresses keep the real host names and the certificate names them. The
// answers are small fixtures from tests/support/fixtures, chosen by the request's Host, path and
// query:
//
// - The short-link host (v.douyin.com): "/<code>/" answers 302 with a redirect page (the share
//   page address, "video/<id>/?..."). Codes: iRNBho6u (item 6800000000000000001), noQuery1
//   ("video/" without a "/?" after it), twice1 ("video/" twice, the first naming
//   6800000000000000007), zeroByte (a zero byte before "video/"), gone (404 without "video/"), and
//   item<id> for a generated redirect to that id.
// - The item-info endpoint (www.iesdouyin.com, /web/api/v2/aweme/iteminfo/?item_ids=<id>):
//   6800000000000000001 a complete item (Chinese title, \u escapes, escaped slashes, "playwm"
//   play address), ...002 an empty item list, ...003 a deleted item, ...004 a 502 HTML page,
//   ...005 "playwm" twice and "PLAYWM" once, ...006 a play address that redirects to https media,
//   ...007 a play address without "playwm" (title "a/b:c"), ...008 JSON null, ...009 a play
//   address on the media host, which answers it with 404; anything else an empty item list.
// - The play addresses (kPlayHost, the item-info host, /aweme/v1/play/ and /aweme/v1/playwm/
//   with video_id=<v>): a 302
//   "Found" page to http://media.example/video/<v>.mp4 (watermarked/<v>.mp4 for playwm), or to
//   https://... when <v> ends in "https" (which the fetch then follows to the media itself).
// - The article-information endpoint (ib.365yg.com, /video/app/article/information/v23/, by
//   group_id): 6812345678901234567 two paragraphs, renditions 1 to 3 with base64 addresses and
//   video_4 without one; ...568 only video_1 has an address; ...580 the same with a content
//   that has no paragraph marks; ...569 no rendition has one;
//   ...571 a 500 HTML page; anything else an answer without play information.
// - The media host (kMediaHost): bodies put with setMedia; "/drop/<n>" announces 2n bytes and
//   closes after n; "/big/<n>" streams n bytes; "/video/..." and "/music/..." a small generated
//   body; anything else 404 with an HTML page.
//
// Every request is recorded. The routes and the trusted authority belong to the services' own
// client (client(), or a client of one's own made from transportConfig()), so several stand-ins
// can run at once.

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "http/http_client.h"
#include "platform/http_transport.h"

namespace quelvo::testing {

// The host of the play addresses that the item-info answers name: the item-info host itself,
// under /aweme/v1/. The media host is a reserved name of our own.
inline constexpr std::string_view kPlayHost = "www.iesdouyin.com";
inline constexpr std::string_view kPlayPath = "/aweme/v1/";
inline constexpr std::string_view kMediaHost = "media.example";

// The token of the cookie that the Xigua requests carry.
inline constexpr std::string_view kXiguaCookieToken = "1$7b2e90c4d1a8f3e65b0c9d47a2e1f8b36c5d0e94";

struct SeenRequest {
  std::string host;  // The Host line without its port.
  bool secure = false;
  std::string method;
  std::string target;  // Path and query as sent.
  std::string path;
  std::string version;
  std::vector<std::pair<std::string, std::string>> headers;
  // The value of a header line, by name in any letter case; empty when absent.
  std::string header(std::string_view name) const;
};

// The bytes of a fixture file in tests/support/fixtures; empty when it is missing.
std::string fixture(std::string_view name);

// The generated body of "/big/<n>" and of the small media answers: byte i is
// "0123456789abcdef"[i % 16] + the path's length mod 64, so bodies differ by path.
std::string mediaPattern(std::string_view path, std::uint64_t offset, std::size_t size);

class StandInServices {
 public:
  StandInServices();
  ~StandInServices();
  StandInServices(const StandInServices&) = delete;
  StandInServices& operator=(const StandInServices&) = delete;

  // Empty when every server is listening and the routes are in place; otherwise what failed.
  const std::string& error() const { return error_; }

  int plainPort() const;
  // 0 where the tests have no TLS server (noTlsServerReason()): there https is refused.
  int tlsPort() const;
  // The authority that signed the TLS server's certificate, as a PEM file, for other clients
  // (the curl command line in the benchmarks).
  std::string authorityFile() const;

  // Routes to these servers, the test authority trusted, a stall limit of 10 seconds.
  [[nodiscard]] platform::TransportConfig transportConfig() const;
  // A client made from transportConfig(); takeDown() replaces it with a new one.
  HttpClient& client();

  // What was asked so far, in order of arrival.
  std::vector<SeenRequest> requests() const;
  // Those to host whose path begins with pathPrefix.
  std::vector<SeenRequest> requestsTo(std::string_view host,
                                      std::string_view pathPrefix = "/") const;
  void clearRequests();

  // The media host answers path with 200 and this body from now on.
  void setMedia(std::string path, std::string body);

  // Connections to host are refused from now on (its ports go to a closed loopback port), for
  // clients made after the call; client() is made anew.
  void takeDown(std::string host);

 private:
  struct Servers;

  std::unique_ptr<Servers> servers_;
  std::unique_ptr<HttpClient> client_;
  std::string error_;
};

}  // namespace quelvo::testing
