/*
 * Stands in for the remote services the resolvers call, using two loopback httplib servers, one
 * plain and one TLS, that share one Servers state. Each GET is recorded under a mutex and then
 * dispatched by its lower-cased Host name to a handler that answers from fixture files or
 * generated bytes. The HttpClient the tests use is built by transportConfig(), which routes ports
 * 80 and 443 of every served host to the loopback ports, or to refusedPort for hosts taken down;
 * takeDown therefore rebuilds the client.
 */
#include "support/stand_in_services.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>

#include "resolvers/service_hosts.h"
#include "support/loopback_server.h"
#include "support/test_certificates.h"

namespace quelvo::testing {
namespace {

constexpr std::string_view kHtml = "text/html; charset=utf-8";
constexpr std::string_view kJson = "application/json; charset=utf-8";

// Only these hosts get routes in transportConfig; a request to any other host never reaches the
// servers.
std::vector<std::string> servedHosts() {
  return {std::string(hosts::kDouyinShortLink), std::string(hosts::kDouyinItemInfo),
          std::string(hosts::kXiguaArticleInfo), std::string(kMediaHost)};
}

// Lower-cases byte by byte, for the case-insensitive host and header comparisons.
std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// Only '&' is escaped, so "a?x=1&y=2" becomes "a?x=1&amp;y=2", the form that shortLink turns back
// when it reads a fixture's href.
std::string redirectPage(const std::string& target) {
  std::string escaped;
  for (char c : target) escaped += c == '&' ? std::string("&amp;") : std::string(1, c);
  return "<a href=\"" + escaped + "\">Found</a>.\n\n";
}

void redirect(httplib::Response& response, const std::string& target, std::string body) {
  response.status = 302;
  response.set_header("Location", target);
  response.set_content(std::move(body), std::string(kHtml).c_str());
}

void notFound(httplib::Response& response) {
  response.status = 404;
  response.set_content("<html><body><h1>404 Not Found</h1></body></html>\n",
                       std::string(kHtml).c_str());
}

void serviceError(httplib::Response& response, int status) {
  response.status = status;
  response.set_content(fixture("service_error.html"), std::string(kHtml).c_str());
}

// The code is the path without its leading slash and one trailing slash, so "/gone" and "/gone/"
// both give "gone". Known codes answer with their fixture. A code that starts with "item"
// redirects to a share page for the rest of the code: "/item123" goes to
// .../video/123/?region=CN&mid=1. Anything else gets a 404.
void shortLink(const httplib::Request& request, httplib::Response& response) {
  struct Code {
    const char* code;
    int status;
    const char* fixture;
  };
  static const Code codes[] = {
      {"iRNBho6u", 302, "short_link_normal.html"}, {"noQuery1", 302, "short_link_no_query.html"},
      {"twice1", 302, "short_link_twice.html"},    {"zeroByte", 302, "short_link_zero_byte.html"},
      {"gone", 404, "short_link_not_found.html"},
  };
  std::string code = request.path.substr(1);
  if (code.ends_with('/')) code.pop_back();
  for (const Code& known : codes) {
    if (code != known.code) continue;
    std::string body = fixture(known.fixture);
    response.status = known.status;
    if (known.status == 302) {
      // The Location line names the same page as the body.
      const std::size_t start = body.find("href=\"") + 6;
      std::string target = body.substr(start, body.find('"', start) - start);
      for (std::size_t at; (at = target.find("&amp;")) != std::string::npos;) {
        target.replace(at, 5, "&");
      }
      response.set_header("Location", target);
    }
    response.set_content(std::move(body), std::string(kHtml).c_str());
    return;
  }
  if (code.starts_with("item")) {
    const std::string target =
        "https://www.iesdouyin.com/share/video/" + code.substr(4) + "/?region=CN&mid=1";
    redirect(response, target, redirectPage(target));
    return;
  }
  notFound(response);
}

// One id answers 502 with the service error page. Five ids get a fixture named after the id, and
// two more get the deleted or null fixture. Any other id, a missing parameter included, gets the
// empty-list fixture.
void itemInfo(const httplib::Request& request, httplib::Response& response) {
  const std::string id = request.get_param_value("item_ids");
  if (id == "6800000000000000004") return serviceError(response, 502);
  std::string name = "douyin_item_list_empty.json";
  if (id == "6800000000000000001" || id == "6800000000000000005" || id == "6800000000000000006" ||
      id == "6800000000000000007" || id == "6800000000000000009") {
    name = "douyin_item_" + id + ".json";
  } else if (id == "6800000000000000003") {
    name = "douyin_item_deleted.json";
  } else if (id == "6800000000000000008") {
    name = "douyin_item_null.json";
  }
  response.set_content(fixture(name), std::string(kJson).c_str());
}

void playAddress(const httplib::Request& request, httplib::Response& response,
                 const std::string& kind) {
  const std::string videoId = request.get_param_value("video_id");
  if (videoId.empty()) return notFound(response);
  // A video id that ends in "https" gets an https media target, so a test chooses the redirect's
  // scheme through the id.
  const std::string scheme = videoId.ends_with("https") ? "https" : "http";
  const std::string target =
      scheme + "://" + std::string(kMediaHost) + "/" + kind + "/" + videoId + ".mp4";
  redirect(response, target, "<a href=\"" + target + "\">Found</a>.\n\n");
}

// Only this exact path is served. One id answers 500, four ids get their own fixture, and every
// other id gets the fixture without play info.
void articleInformation(const httplib::Request& request, httplib::Response& response) {
  if (request.path != "/video/app/article/information/v23/") return notFound(response);
  const std::string id = request.get_param_value("group_id");
  if (id == "6812345678901234571") return serviceError(response, 500);
  std::string name = "xigua_no_play_info.json";
  if (id == "6812345678901234567" || id == "6812345678901234568" || id == "6812345678901234569" ||
      id == "6812345678901234580") {
    name = "xigua_" + id + ".json";
  }
  response.set_content(fixture(name), std::string(kJson).c_str());
}

// Announces `announced` bytes but supplies only `sent`. With announced twice sent, the client sees
// a cut body. For example, with sent 100000 and large requests, the provider writes 65536 bytes,
// then 34464, then returns false.
void streamPattern(httplib::Response& response, std::string path, std::uint64_t announced,
                   std::uint64_t sent) {
  response.set_content_provider(
      static_cast<std::size_t>(announced), "application/octet-stream",
      [path = std::move(path), sent](std::size_t offset, std::size_t length,
                                     httplib::DataSink& sink) {
        if (offset >= sent) return false;  // Drops the connection.
        const std::size_t size = std::min<std::uint64_t>({length, sent - offset, 65536});
        const std::string piece = mediaPattern(path, offset, size);
        return sink.write(piece.data(), piece.size());
      });
}

}  // namespace

// Finds the first header whose name matches regardless of case; an absent header gives an empty
// string, the same as an empty value.
std::string SeenRequest::header(std::string_view name) const {
  const std::string wanted = lower(name);
  for (const auto& [key, value] : headers) {
    if (lower(key) == wanted) return value;
  }
  return {};
}

// Reads the whole file as bytes; a file that cannot be opened yields an empty string.
std::string fixture(std::string_view name) {
  const std::filesystem::path folder(QUELVO_FIXTURES_DIR);
  std::ifstream in(folder / std::string(name), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Byte i is the hex digit (offset + i + salt) % 16, where salt is the path's length mod 16. For
// "/big/10" (length 7) at offset 0 this gives "789abcdef0...". Because each byte depends only on
// its absolute offset, pieces from separate calls join into the same stream.
std::string mediaPattern(std::string_view path, std::uint64_t offset, std::size_t size) {
  static constexpr char kAlphabet[] = "0123456789abcdef";
  std::string out(size, '\0');
  const std::uint64_t salt = path.size() % 16;
  for (std::size_t i = 0; i < size; ++i) out[i] = kAlphabet[(offset + i + salt) % 16];
  return out;
}

// Shared by both servers' handlers; mutex guards seen, media and down, which the test thread
// changes while requests arrive.
struct StandInServices::Servers {
  LoopbackServer plain;
  LoopbackServer tls{testCertificates().server};
  int refusedPort = 0;

  mutable std::mutex mutex;
  std::vector<SeenRequest> seen;
  std::map<std::string, std::string> media;
  std::set<std::string> down;

  // The host is the Host header with everything from its last ':' removed, then lower-cased:
  // "ABC:8080" gives "abc". Each request is recorded before dispatch, so 404 and 421 answers still
  // show up in requests(). A host not handled below gets 421 with no body.
  void handle(const httplib::Request& request, httplib::Response& response, bool secure) {
    SeenRequest record;
    record.host = request.get_header_value("Host");
    record.host = lower(record.host.substr(0, record.host.rfind(':') == std::string::npos
                                                  ? record.host.size()
                                                  : record.host.rfind(':')));
    record.secure = secure;
    record.method = request.method;
    record.target = request.target;
    record.path = request.path;
    record.version = request.version;
    for (const auto& [key, value] : request.headers) record.headers.emplace_back(key, value);
    const std::string host = record.host;
    {
      std::lock_guard lock(mutex);
      seen.push_back(std::move(record));
    }
    if (host == hosts::kDouyinShortLink) return shortLink(request, response);
    if (host == hosts::kDouyinItemInfo) {
      if (request.path == "/web/api/v2/aweme/iteminfo/") return itemInfo(request, response);
      if (request.path == "/aweme/v1/play/") return playAddress(request, response, "video");
      if (request.path == "/aweme/v1/playwm/") {
        return playAddress(request, response, "watermarked");
      }
      return notFound(response);
    }
    if (host == hosts::kXiguaArticleInfo) return articleInformation(request, response);
    if (host == kMediaHost) return mediaFile(request, response);
    response.status = 421;
  }

  // Bodies set through setMedia come first; only that lookup is done under the lock. "/drop/N"
  // announces 2N bytes and drops after N, while "/big/N" sends all N. A size that is not a number
  // reads as 0. The four media prefixes get 4096 pattern bytes.
  void mediaFile(const httplib::Request& request, httplib::Response& response) {
    {
      std::lock_guard lock(mutex);
      if (auto found = media.find(request.path); found != media.end()) {
        response.set_content(found->second, "video/mp4");
        return;
      }
    }
    const std::string& path = request.path;
    auto sizeAfter = [&](std::string_view prefix) -> std::uint64_t {
      return std::strtoull(path.c_str() + prefix.size(), nullptr, 10);
    };
    if (path.starts_with("/drop/")) {
      const std::uint64_t sent = sizeAfter("/drop/");
      return streamPattern(response, path, 2 * sent, sent);
    }
    if (path.starts_with("/big/")) {
      const std::uint64_t size = sizeAfter("/big/");
      return streamPattern(response, path, size, size);
    }
    if (path.starts_with("/video/") || path.starts_with("/watermarked/") ||
        path.starts_with("/music/") || path.starts_with("/xigua/")) {
      response.set_content(mediaPattern(path, 0, 4096), "video/mp4");
      return;
    }
    notFound(response);
  }
};

StandInServices::StandInServices() : servers_(std::make_unique<Servers>()) {
  Servers& s = *servers_;
  // The handlers capture s by reference; it lives in the heap-held Servers, which the destructor
  // outlives by stopping both servers.
  s.plain.on("GET", ".*",
             [&s](const httplib::Request& q, httplib::Response& r) { s.handle(q, r, false); });
  s.tls.on("GET", ".*",
           [&s](const httplib::Request& q, httplib::Response& r) { s.handle(q, r, true); });
  // Answers go out without waiting for the client's acknowledgement of the header's packet.
  s.plain.server().set_tcp_nodelay(true);
  s.tls.server().set_tcp_nodelay(true);
  // Where the tests have no TLS server, the services answer over http only and their https
  // ports refuse connections.
  const bool withTls = noTlsServerReason() == nullptr;
  // When a server fails to start, error_ is set but a client is still made, so client() can always
  // be dereferenced.
  if (!s.plain.start() || (withTls && !s.tls.start())) {
    error_ = "the loopback servers did not start";
    client_ = HttpClient::create(HttpClientConfig{transportConfig(), {}});
    return;
  }
  // Must be set before the client is created, because transportConfig routes down hosts, and https
  // without a TLS server, to this port.
  s.refusedPort = closedLoopbackPort();
  client_ = HttpClient::create(HttpClientConfig{transportConfig(), {}});
}

// The client is dropped before the servers it is routed to stop.
StandInServices::~StandInServices() {
  client_.reset();
  servers_->plain.stop();
  servers_->tls.stop();
}

// The down set is copied under the lock, and the routes are built from the copy. A TLS port of 0,
// meaning no TLS server was started, sends https to refusedPort.
platform::TransportConfig StandInServices::transportConfig() const {
  const Servers& s = *servers_;
  std::set<std::string> down;
  {
    std::lock_guard lock(s.mutex);
    down = s.down;
  }
  platform::TransportConfig config;
  trustTestAuthority(config);
  config.stallLimit = std::chrono::seconds(10);
  for (const std::string& host : servedHosts()) {
    const bool isDown = down.contains(host);
    config.routes.push_back(routeToLoopback(host, 80, isDown ? s.refusedPort : s.plain.port()));
    const bool tlsServed = !isDown && s.tls.port() > 0;
    config.routes.push_back(routeToLoopback(host, 443, tlsServed ? s.tls.port() : s.refusedPort));
  }
  return config;
}

HttpClient& StandInServices::client() { return *client_; }

int StandInServices::plainPort() const { return servers_->plain.port(); }
int StandInServices::tlsPort() const { return servers_->tls.port(); }
std::string StandInServices::authorityFile() const {
  return testCertificates().authority.certificatePath;
}

// Returns a copy, so callers can iterate while the servers keep recording.
std::vector<SeenRequest> StandInServices::requests() const {
  std::lock_guard lock(servers_->mutex);
  return servers_->seen;
}

// The host is compared exactly with the recorded lower-cased host, so callers pass it in lower
// case; an empty pathPrefix matches every path.
std::vector<SeenRequest> StandInServices::requestsTo(std::string_view host,
                                                     std::string_view pathPrefix) const {
  std::vector<SeenRequest> out;
  for (SeenRequest& request : requests()) {
    if (request.host == host && request.path.starts_with(pathPrefix)) {
      out.push_back(std::move(request));
    }
  }
  return out;
}

void StandInServices::clearRequests() {
  std::lock_guard lock(servers_->mutex);
  servers_->seen.clear();
}

// Replaces any earlier body for the same path; it applies from the next request without rebuilding
// the client.
void StandInServices::setMedia(std::string path, std::string body) {
  std::lock_guard lock(servers_->mutex);
  servers_->media[std::move(path)] = std::move(body);
}

// Routes are fixed when a client is created, so the client is rebuilt here; tests must call
// client() again to use the new routes.
void StandInServices::takeDown(std::string host) {
  {
    std::lock_guard lock(servers_->mutex);
    servers_->down.insert(std::move(host));
  }
  client_ = HttpClient::create(HttpClientConfig{transportConfig(), {}});
}

}  // namespace quelvo::testing
