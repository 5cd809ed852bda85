/*
 * Tests how BoxLines splits a text at CR LF, LF and CR, and how boxReadBack rebuilds the text from
 * the lines a box shows. An untouched box gives back the written bytes exactly, while edited lines
 * keep the breaks around them and take CR LF for new ones.
 */
#include "app/box_text.h"

#include <gtest/gtest.h>

#include "support/gbk.h"
#include "text/encoding.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;

// Converts each UTF-8 literal to GBK with gbk and then to UTF-16, the form boxReadBack takes for
// the shown lines.
std::vector<std::u16string> linesOf(std::initializer_list<const char*> utf8Lines) {
  std::vector<std::u16string> lines;
  for (const char* line : utf8Lines) lines.push_back(textToUtf16(gbk(line)));
  return lines;
}

TEST(BoxTextTest, SplitsAtEachKindOfBreak) {
  const BoxLines split = BoxLines::split(Text("a\r\nb\nc\rd\r\n"));
  // A trailing break leaves an empty last line, so there is one more line than there are breaks.
  EXPECT_EQ(split.lines, (std::vector<Text>{Text("a"), Text("b"), Text("c"), Text("d"), Text()}));
  EXPECT_EQ(split.breaks, (std::vector<Text>{Text("\r\n"), Text("\n"), Text("\r"), Text("\r\n")}));
  // An empty text splits into one empty line, not into none.
  EXPECT_EQ(BoxLines::split(Text()).lines, std::vector<Text>{Text()});
}

TEST(BoxTextTest, AnUntouchedBoxGivesBackWhatWasWritten) {
  const Text block = Text("\r\n") + kTitleLabel + gbk("标题") + "\r\n\r\n" + kVideoLabel +
                     "http://a/v.mp4\r\n\r\n" + kMusicLabel + "http://a/m.mp3\r\n";
  const Text cases[] = {
      Text(),
      block,
      Text("title with\na lone line feed\r\nand a pair"),
      Text("a lone\rcarriage return"),
      Text("\n\n\r\n\r\r"),
      // A byte that is no GBK character survives while its line is untouched.
      Text("\xFF\x80 odd bytes\r\n"),
      kShareFailure,
  };
  for (const Text& written : cases) {
    // The hex form names the failing case, since some cases hold bytes that do not print.
    SCOPED_TRACE(testing::hexOf(written.view()));
    EXPECT_EQ(boxReadBack(written, boxDisplayLines(written)), written);
  }
}

TEST(BoxTextTest, UserEditsKeepTheBreaksAroundThemAndMakeCrLf) {
  struct Case {
    const char* name;
    Text written;
    std::vector<std::u16string> current;
    Text expected;
  };
  // In the split case, the break inserted inside "ab" becomes CR LF, while the LF and CR already
  // there stay as they were.
  const Case cases[] = {
      {"a changed middle line keeps both breaks", Text("one\ntwo\r\nthree"),
       linesOf({"one", "TWO", "three"}), Text("one\nTWO\r\nthree")},
      {"a line added at the end", Text("a\nb"), linesOf({"a", "b", "c"}), Text("a\nb\r\nc")},
      {"a line added at the start", Text("a\nb"), linesOf({"new", "a", "b"}), Text("new\r\na\nb")},
      {"a line split in two", Text("ab\ncd\rend"), linesOf({"a", "b", "cd", "end"}),
       Text("a\r\nb\ncd\rend")},
      {"two lines joined", Text("a\nb\r\nc"), linesOf({"ab", "c"}), Text("ab\r\nc")},
      {"everything deleted", Text("a\r\nb"), linesOf({""}), Text()},
      {"typing into an empty box", Text(), linesOf({"12"}), Text("12")},
      {"Chinese typed in", Text("x\ny"), linesOf({"x", "中文"}), Text("x\n") + gbk("中文")},
      {"an odd byte in an untouched line",
       Text("\xFF\r\nabc"),
       {textToUtf16(Text("\xFF")), u"abcd"},
       Text("\xFF\r\nabcd")},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(boxReadBack(c.written, c.current), c.expected);
  }
}

}  // namespace
}  // namespace quelvo
