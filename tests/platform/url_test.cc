/*
 * Checks the two address helpers: splitUrl breaks an http or https address into its parts or gives
 * nothing, and resolveUrl applies a redirect location to a base address.
 */
#include "platform/url.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

// Both editions take addresses apart and resolve redirect targets as curl does.

namespace quelvo::platform {
namespace {

TEST(SplitUrl, TakesWebAddressesApart) {
  const auto parts = splitUrl("https://u:p@Example.com:8443/a/../b?x=1&y#frag");
  ASSERT_TRUE(parts.has_value());
  EXPECT_EQ(parts->scheme, "https");
  EXPECT_EQ(parts->host, "Example.com");
  EXPECT_EQ(parts->port, 8443);
  EXPECT_EQ(parts->user, "u");
  EXPECT_EQ(parts->password, "p");
  EXPECT_EQ(parts->path, "/a/../b");
  EXPECT_EQ(parts->query, "x=1&y");
  // With no path the address gets "/", and with no port an http address gets 80.
  EXPECT_EQ(splitUrl("http://h")->path, "/");
  EXPECT_EQ(splitUrl("http://h")->port, 80);
  EXPECT_EQ(splitUrl("HTTP://h?q")->query, "q");
  // A bracketed IPv6 host keeps its brackets, and the port is read after the closing bracket.
  EXPECT_EQ(splitUrl("http://[::1]:81/")->host, "[::1]");
  EXPECT_EQ(splitUrl("http://[::1]:81/")->port, 81);
  for (const char* bad :
       {"", "h/x", "ftp://h/", "http://", "http://a b/", "http://h:99999/", "http://h:8x/"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(splitUrl(bad).has_value());
  }
  // The explicit length keeps the zero byte inside the view, since a plain C string would end
  // there; an embedded zero byte makes the address invalid.
  EXPECT_FALSE(splitUrl(std::string_view("http://h/\0x", 11)).has_value());
}

TEST(ResolveUrl, ResolvesRedirectTargets) {
  struct Case {
    const char* base;
    const char* location;
    std::optional<std::string> expected;
  };
  // Dot segments are removed, a bare host gains "/", spaces are percent-encoded, and a non-web
  // scheme gives nullopt.
  const Case cases[] = {
      {"https://a.example/x/y?q", "../z", "https://a.example/z"},
      {"https://a.example/x", "http://b.example/", "http://b.example/"},
      {"https://a.example/x", "http://b.example", "http://b.example/"},
      {"http://a.example/x", "/with space", "http://a.example/with%20space"},
      {"http://a.example/x/y", "z?k=v", "http://a.example/x/z?k=v"},
      {"http://a.example/x", "//c.example/p", "http://c.example/p"},
      {"http://a.example/", "ftp://b/", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.base) + " + " + c.location);
    EXPECT_EQ(resolveUrl(c.base, c.location), c.expected);
  }
}

}  // namespace
}  // namespace quelvo::platform
