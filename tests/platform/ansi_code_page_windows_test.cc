#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <string>

#include "platform/codepage.h"
#include "support/printers.h"

namespace quelvo::platform {
namespace {

// The Windows test programs run once under each of two locales whose ANSI code pages differ,
// 936 and 1252, and the runner names the one it chose in QUELVO_EXPECTED_ACP. Every suite
// passing under both shows that nothing depends on the ANSI code page, provided the locale did
// take effect, which is what this checks.
TEST(AnsiCodePage, IsTheOneTheRunnerChose) {
  const char* expected = std::getenv("QUELVO_EXPECTED_ACP");
  if (expected == nullptr) GTEST_SKIP() << "QUELVO_EXPECTED_ACP is not set: not run by CTest";
  EXPECT_EQ(std::to_string(GetACP()), expected);
}

// Under code page 1252 the ANSI conversion reads the GBK bytes of "标题" as four Latin letters;
// the conversions that name code page 936 read the two characters under either locale.
TEST(AnsiCodePage, ConversionsNameTheirCodePage) {
  const std::string gbk = "\xB1\xEA\xCC\xE2";
  EXPECT_EQ(decodeGbk(gbk), u"\u6807\u9898");
  EXPECT_EQ(encodeGbk(u"\u6807\u9898"), gbk);

  wchar_t ansi[8] = {};
  const int units = MultiByteToWideChar(CP_ACP, 0, gbk.data(), static_cast<int>(gbk.size()), ansi,
                                        static_cast<int>(std::size(ansi)));
  EXPECT_EQ(units, GetACP() == 936 ? 2 : 4);
}

}  // namespace
}  // namespace quelvo::platform
