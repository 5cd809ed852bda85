/*
 * Tests LinkDispatcher through a host that records each resolver call, box write and download
 * start, and whose writeBox dispatches again as the window's box does. Each input runs with auto
 * download off and on. The checks cover which resolver gets which argument, how many writes and
 * downloads follow, and that a box no resolver touched stays as typed.
 */
#include "app/link_dispatcher.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/gbk.h"
#include "text/literals.h"

namespace quelvo {
namespace {

using testing::gbk;

// One resolver call, by the name the host recorded and its argument, compared as a whole.
struct Call {
  std::string resolver;
  Text argument;
  friend bool operator==(const Call&, const Call&) = default;
};

// gtest finds this by argument-dependent lookup and uses it to show Calls in failure messages.
void PrintTo(const Call& call, std::ostream* os) {
  *os << call.resolver << "(";
  PrintTo(call.argument, os);
  *os << ")";
}

// A box that behaves as the window's: each write runs the dispatcher again before it returns.
class RecordingHost : public DispatchHost {
 public:
  Text box;
  bool autoOn = false;
  std::vector<Call> calls;
  // "write" and "download" in the order they happened.
  std::vector<std::string> events;
  // The result each resolver returns; a test may replace it before typing, for example with a
  // failure text or an empty text.
  Text shareResult = makeBlock("share");
  Text itemResult = makeBlock("item");
  Text xiguaResult = makeBlock("xigua");

  // Only the title differs between the three blocks, so the box shows which resolver answered.
  static Text makeBlock(const char* title) {
    return Text("\r\n") + kTitleLabel + title + "\r\n\r\n" + kVideoLabel +
           "http://media.example/v.mp4\r\n\r\n" + kMusicLabel + "http://media.example/m.mp3\r\n";
  }

  Resolvers resolvers() {
    return {
        [this](const Text& a) { return record("share", a, shareResult); },
        [this](const Text& a) { return record("item", a, itemResult); },
        [this](const Text& a) { return record("xigua", a, xiguaResult); },
    };
  }

  // Typing sets the box without recording a write and runs one dispatch; any further runs come
  // only from writes.
  void type(const Text& text) {
    box = text;
    LinkDispatcher(*this, resolvers());
  }

  Text boxText() override { return box; }
  void writeBox(const Text& text) override {
    box = text;
    events.push_back("write");
    // The dispatch runs before writeBox returns, so each written result is examined again. That
    // nested run is why a share result naming the xigua host calls that resolver.
    LinkDispatcher(*this, resolvers());
  }
  bool autoDownload() override { return autoOn; }
  void startDownload() override { events.push_back("download"); }

 private:
  Text record(const char* name, const Text& argument, const Text& result) {
    calls.push_back({name, argument});
    return result;
  }
};

TEST(LinkDispatcherTest, RecognisesEachKindOfInput) {
  const Text shareMessage =
      gbk("7.43 复制打开抖音，看看【作品】 https://v.douyin.com/iRNBho6u/ 复制此链接");
  const Text withXigua = Text("\r\n") + kTitleLabel + "see https://www.ixigua.com/1\r\n";
  struct Case {
    const char* name;
    Text input;
    std::vector<Call> calls;
    Text shareResult = RecordingHost::makeBlock("share");
    Text itemResult = RecordingHost::makeBlock("item");
  };
  // "1.00000001" is expected to count as the number one and call nothing, while "1.0000002" goes
  // to the item resolver with the input as typed.
  const Case cases[] = {
      {"empty box", Text(), {}},
      {"one is not an id", Text("1"), {}},
      {"within the tolerance of one", Text("1.00000001"), {}},
      {"just above the tolerance", Text("1.0000002"), {{"item", Text("1.0000002")}}},
      {"a number and words go whole", Text("123 words here"), {{"item", Text("123 words here")}}},
      {"spaces around an id stay", Text(" 123 "), {{"item", Text(" 123 ")}}},
      {"full-width digits are passed as typed", gbk("１２３"), {{"item", gbk("１２３")}}},
      {"a share message with a number in front runs only the share branch",
       shareMessage,
       {{"share", Text("https://v.douyin.com/iRNBho6u/")}}},
      {"the host in any case, the scheme only in small letters",
       Text("HTTPS://V.DOUYIN.COM/abc/"),
       {{"share", Text("http")}}},
      {"an earlier http starts the address",
       Text("see http://a.example then https://v.douyin.com/x/"),
       {{"share", Text("http://a.example")}}},
      {"characters after the link without a space belong to it",
       Text("https://v.douyin.com/x/abc,more"),
       {{"share", Text("https://v.douyin.com/x/abc,more")}}},
      {"a link that ends the text",
       Text("https://v.douyin.com/end/"),
       {{"share", Text("https://v.douyin.com/end/")}}},
      {"a Xigua link",
       Text("https://www.IXIGUA.com/6812345678901234567"),
       {{"xigua", Text("https://www.IXIGUA.com/6812345678901234567")}}},
      // The nested run on the written result runs the Xigua resolver first, then the outer
      // dispatcher's own Xigua test runs it again on its working text.
      {"a share result that names the Xigua host",
       Text("https://v.douyin.com/x/"),
       {{"share", Text("https://v.douyin.com/x/")}, {"xigua", withXigua}, {"xigua", withXigua}},
       withXigua},
      // The Xigua test looks at the working text, which is then the item result.
      {"an id in front of a Xigua link",
       Text("6812 https://www.ixigua.com/1"),
       {{"item", Text("6812 https://www.ixigua.com/1")}}},
      {"a failed share resolution stays",
       Text("https://v.douyin.com/x/"),
       {{"share", Text("https://v.douyin.com/x/")}},
       kShareFailure},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each mode uses a fresh host, so no box, call or event carries over from the other run.
    for (const bool autoOn : {false, true}) {
      SCOPED_TRACE(autoOn ? "auto download on" : "auto download off");
      RecordingHost host;
      host.autoOn = autoOn;
      host.shareResult = c.shareResult;
      host.itemResult = c.itemResult;
      host.type(c.input);
      EXPECT_EQ(host.calls, c.calls);
      // Every resolution writes the box once, and with auto download starts one worker after
      // its write (and after the nested run that the write raised).
      std::size_t downloads = 0;
      for (const std::string& event : host.events) downloads += event == "download";
      EXPECT_EQ(downloads, autoOn ? c.calls.size() : 0);
      std::size_t writes = 0;
      for (const std::string& event : host.events) writes += event == "write";
      EXPECT_EQ(writes, c.calls.size());
      // The first event must be a write, so no download starts before its result is in the box.
      if (!host.events.empty()) {
        EXPECT_EQ(host.events.front(), "write");
      }
      // With no resolver call, the box must hold the input exactly, with nothing trimmed or
      // rewritten.
      if (c.calls.empty()) {
        EXPECT_EQ(host.box, c.input);
      }
    }
  }
}

// One host serves three inputs in turn, and each branch's result replaces the box, even a failure
// text or an empty one.
TEST(LinkDispatcherTest, TheResultOfEachBranchReplacesTheBox) {
  RecordingHost host;
  host.shareResult = kShareFailure;
  host.type(Text("https://v.douyin.com/x/"));
  EXPECT_EQ(host.box, kShareFailure);

  // The empty result is still written; the nested run then sees an empty box and calls nothing.
  host.itemResult = Text();
  host.type(Text("6800000000000000001"));
  EXPECT_EQ(host.box, Text());

  host.type(Text("https://www.ixigua.com/1"));
  EXPECT_EQ(host.box, host.xiguaResult);
}

}  // namespace
}  // namespace quelvo
