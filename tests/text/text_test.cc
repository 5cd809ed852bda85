// The small pieces of the text model: trimming, splitting, the byte/text boundary, and the
// system's own texts.

#include "text/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gbk.h"
#include "text/literals.h"
#include "text/split.h"
#include "text/trim.h"

namespace quelvo {
namespace {

using testing::gbk;
using testing::hexOf;

// Only ASCII spaces and the two-byte ideographic space count as trimmable, and a byte pair counts
// only when it starts on a character boundary.
TEST(TrimSpaces, AsciiAndIdeographicSpacesOnly) {
  struct Case {
    const char* name;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {"ascii spaces", "  a b  ", "a b"},
      {"ideographic spaces",
       "\xA1\xA1"
       "a\xA1\xA1",
       "a"},
      {"tabs and line breaks stay", "\ta\r\n", "\ta\r\n"},
      {"only spaces", " \xA1\xA1 ", ""},
      {"empty", "", ""},
      {"A1 A1 that spans two characters is not a space", "\xC0\xA1\xA1", "\xC0\xA1\xA1"},
      {"lead byte at the end", " \xB1", "\xB1"},
  };
  // SCOPED_TRACE tags any failing expectation with the case name, so one loop can report which row
  // broke.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(trimSpaces(Text(c.text)), Text(c.expected));
  }
}

TEST(SplitText, SeparatorRules) {
  // The lambda turns each Text part into a std::string, so results compare against plain string
  // lists.
  auto parts = [](const char* text, const char* separator) {
    std::vector<std::string> out;
    for (const Text& part : splitText(Text(text), Text(separator))) out.push_back(part.str());
    return out;
  };
  using Parts = std::vector<std::string>;
  EXPECT_EQ(parts("", "; "), Parts{});
  EXPECT_EQ(parts("a=1; b=2", "; "), (Parts{"a=1", "b=2"}));
  EXPECT_EQ(parts("a; ; b", "; "), (Parts{"a", "", "b"}));
  // A trailing separator adds no empty last part, while a leading one still gives an empty first
  // part.
  EXPECT_EQ(parts("a; ", "; "), Parts{"a"});
  EXPECT_EQ(parts("; a", "; "), (Parts{"", "a"}));
  // The first A is the second byte of the character that starts with 0x81, so it is not a
  // separator; only the second A splits, giving "\x81A" and "b".
  EXPECT_EQ(parts("\x81"
                  "AAb",
                  "A"),
            (Parts{"\x81"
                   "A",
                   "b"}));
  // An empty separator leaves the text whole instead of splitting at every position.
  EXPECT_EQ(parts("abc", ""), Parts{"abc"});
  // Joining keeps empty parts, so it rebuilds the "a; ; b" that the split above took apart.
  EXPECT_EQ(joinTexts({Text("a"), Text(), Text("b")}, Text("; ")), Text("a; ; b"));
}

TEST(BytesToText, StopsAtTheFirstZeroByte) {
  // The explicit length 5 keeps the embedded zero byte inside Bytes, so bytesToText must cut there
  // itself.
  EXPECT_EQ(bytesToText(Bytes(std::string("ab\0cd", 5))), Text("ab"));
  EXPECT_EQ(bytesToText(Bytes(std::string("\0", 1))), Text());
  EXPECT_EQ(bytesToText(Bytes("\xB1\xEA")), Text("\xB1\xEA"));
}

// Each constant must be the GBK form of the characters its comment gives.
TEST(Literals, AreTheGbkBytesOfTheirCharacters) {
  struct Case {
    const Text& constant;
    const char* characters;
  };
  const Case cases[] = {
      {kTitleLabel, "◎标题："},
      {kVideoLabel, "◎视频："},
      {kMusicLabel, "◎音乐："},
      {kShareFailure, "解析失败"},
      {kXiguaFailure, "解析失败！"},
      {kQuoteMarker, "#引号"},
      {kDouyinHelperTag, "@抖音小助手"},
      {kIdeographicSpace, "　"},
      {kFail700, "700 当前系统不支持WinHttp服务!"},
      {kFail701, "701 解析URL地址失败!"},
      {kFail702, "702 创建WinHttp会话失败!"},
      {kFail703, "703 创建WinHttp连接失败!"},
      {kFail704, "704 创建WinHttp请求失败!"},
      {kFail705, "705 设置超时时间失败!"},
      {kFail707, "707 设置代理凭证失败!"},
      {kFailCertificate, "忽略错误/证书错误  失败！"},
      {kFail708, "708 禁止自动设置Cookies失败!"},
      {kFail709, "709 重定向设置失败!"},
      {kFail710, "710 设置协议头失败!"},
      {kFail711, "711 发送请求失败!"},
      {kFail712, "712 服务器未响应!"},
      {kFail713, "713 读取数据失败!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.characters);
    // Comparing hex strings makes a mismatch print readable byte values rather than raw text.
    EXPECT_EQ(hexOf(c.constant.view()), hexOf(gbk(c.characters).view()));
  }
  // The labels as the block's byte table gives them.
  EXPECT_EQ(hexOf(kTitleLabel.view()), "A1 F2 B1 EA CC E2 A3 BA");
  // These fixed byte strings do not depend on the gbk helper, so a fault in that helper cannot
  // hide a wrong label.
  EXPECT_EQ(hexOf(kVideoLabel.view()), "A1 F2 CA D3 C6 B5 A3 BA");
  EXPECT_EQ(hexOf(kMusicLabel.view()), "A1 F2 D2 F4 C0 D6 A3 BA");
}

}  // namespace
}  // namespace quelvo
