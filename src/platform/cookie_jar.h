#pragma once

// An in-memory cookie store for a transport whose system stacks cannot share one: the Windows
// edition reads pages over WinHTTP and large media over WinInet, and both must see the cookies
// that either received. It keeps the rules a browser keeps (domain and path matching, expiry,
// Secure), orders a Cookie line as libcurl does, so that both editions send the same line, and
// bounds what a server can make it hold. Nothing is written to disk.
//
// One jar may be used from several threads at once.

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "platform/url.h"

namespace quelvo::platform {

class CookieJar {
 public:
  using Clock = std::chrono::system_clock;

  // Bounds against a server that sends more than any page needs. A Set-Cookie line longer than
  // kMaxSetCookieLine, attributes included, is dropped, and so is a cookie whose name and value
  // together are longer than kMaxNameAndValue; a response's Set-Cookie lines after the first
  // kMaxPerResponse are not read; beyond kMaxCookies the cookie that expires first (a session
  // cookie last) goes; a Cookie line carries at most kMaxSent cookies and kMaxLineLength bytes of
  // value.
  static constexpr std::size_t kMaxSetCookieLine = 5000;
  static constexpr std::size_t kMaxNameAndValue = 4096;
  static constexpr std::size_t kMaxPerResponse = 50;
  static constexpr std::size_t kMaxCookies = 3000;
  static constexpr std::size_t kMaxSent = 150;
  static constexpr std::size_t kMaxLineLength = 8190;

  CookieJar() = default;
  CookieJar(const CookieJar&) = delete;
  CookieJar& operator=(const CookieJar&) = delete;

  // Takes the cookies of every "Set-Cookie:" line (name compared without regard to case) of a
  // response header block (status line, header lines each ended by CR LF) received from address.
  void storeFrom(const UrlParts& address, std::string_view headerBlock, Clock::time_point now);

  // The value of the Cookie line for a request to address ("a=1; b=2"), empty when no cookie
  // applies.
  [[nodiscard]] std::string cookieLineFor(const UrlParts& address, Clock::time_point now) const;

  void clear();

 private:
  struct Cookie {
    std::string name;
    std::string value;
    std::string domain;  // lower case, without a leading dot
    bool hostOnly = true;
    std::string path;
    bool secure = false;
    bool persistent = false;
    Clock::time_point expires;
    std::uint64_t order = 0;  // the order of creation
  };

  void storeOne(const UrlParts& address, std::string_view line, Clock::time_point now);

  mutable std::mutex mutex_;
  std::vector<Cookie> cookies_;
  std::uint64_t nextOrder_ = 0;
};

}  // namespace quelvo::platform
