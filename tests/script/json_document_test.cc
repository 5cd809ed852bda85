/*
 * Exercises JsonDocument, a handle over one parsed JSON value that is read and written through
 * script-style paths such as "a.b", "['a'][0]" and "[7]", with strings converted between the
 * system code page and Unicode. Each test loads a text or starts from the empty object, then reads
 * values back as system text, as JSON text, as numbers, as type codes or as member lists, and
 * writes through setValue, setNumber, setExpression and the array methods. The JsonDocumentPaths
 * fixture gives each of its tests a fresh copy of one sixteen-member document. Copies of a handle
 * share one document, while load and getObject give a handle a document of its own.
 */
#include "script/json_document.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "text/encoding.h"
#include "text/literals.h"
#include "text/text.h"

namespace quelvo {
namespace {

// Test texts are written in UTF-8 and converted to system text.
Text gbk(std::string_view utf8) { return utf8ToText(utf8); }

// An item-info answer as the Douyin endpoint gives it, after conversion to system text: the desc
// is written with \u escapes and the addresses with escaped slashes.
const char kItemInfo[] = R"({
  "status_code": 0,
  "item_list": [{
    "aweme_id": "6912345678901234567",
    "desc": "\u4eca\u5929\u5929\u6c14\u771f\u597d #\u65e5\u5e38 @\u6296\u97f3\u5c0f\u52a9\u624b",
    "create_time": 1609459200,
    "author": {"uid": "1000", "nickname": "\u5c0f\u660e", "avatar_larger": {"url_list": []}},
    "music": {
      "id": 6900000000000000000,
      "title": "@\u5c0f\u660e\u521b\u4f5c\u7684\u539f\u58f0",
      "play_url": {"uri": "https:\/\/sf3.example.com\/obj\/m.mp3",
                   "url_list": ["https:\/\/sf3.example.com\/obj\/m.mp3", "https:\/\/backup\/m.mp3"]}
    },
    "video": {
      "play_addr": {"uri": "v0200f",
                    "url_list": ["https:\/\/aweme.example.com\/aweme\/v1\/playwm\/?video_id=v0200f\u0026ratio=720p\u0026line=0"]},
      "cover": {"url_list": ["https:\/\/p3.example.com\/cover.jpeg"]},
      "height": 1280, "width": 720, "ratio": "720p", "duration": 15.5, "has_watermark": true
    },
    "statistics": {"digg_count": 12345, "comment_count": 67, "share_count": 8},
    "text_extra": null
  }],
  "extra": {"now": 1609459300000, "logid": "2021010100000001"}
})";

// Each path mixes dot and bracket steps and ends at element 0 of a url_list, so a read yields only
// the first address even where the list holds two.
const char kVideoPath[] = "['item_list'][0].video['play_addr']['url_list'][0]";
const char kDescPath[] = "['item_list'][0].desc";
const char kMusicPath[] = "['item_list'][0].music['play_url']['url_list'][0]";

TEST(JsonDocumentResolverReads, ItemInfoAnswer) {
  JsonDocument doc;
  ASSERT_TRUE(doc.load(Text(kItemInfo)));
  EXPECT_EQ(doc.getText(Text(kVideoPath)),
            Text("https://aweme.example.com/aweme/v1/playwm/?video_id=v0200f&ratio=720p&line=0"));
  EXPECT_EQ(doc.getText(Text(kDescPath)), gbk("今天天气真好 #日常 @抖音小助手"));
  // The music path picks element 0 of the two play addresses, so the backup address is never
  // returned.
  EXPECT_EQ(doc.getText(Text(kMusicPath)), Text("https://sf3.example.com/obj/m.mp3"));
  // The title carries the helper tag in system text, which the download removes.
  EXPECT_NE(doc.getText(Text(kDescPath)).str().find(kDouyinHelperTag.str()), std::string::npos);
}

// Each answer breaks off at a different level: an empty list, no list, a null list, a null item
// and an item with no members. Every path must still give an empty Text, so a caller can read
// without first checking the structure.
TEST(JsonDocumentResolverReads, EmptyItemListGivesEmptyTexts) {
  for (const char* answer :
       {R"({"status_code":0,"item_list":[]})", R"({"status_code":0})", R"({"item_list":null})",
        R"({"item_list":[null]})", R"({"item_list":[{}]})"}) {
    SCOPED_TRACE(answer);
    JsonDocument doc;
    ASSERT_TRUE(doc.load(Text(answer)));
    for (const char* path : {kVideoPath, kDescPath, kMusicPath}) {
      EXPECT_EQ(doc.getText(Text(path)), Text()) << path;
    }
  }
}

// The play information is double-encoded, so it takes two loads: one for the outer answer and one
// for the string it carries.
TEST(JsonDocumentResolverReads, XiguaAnswerWithNestedJsonText) {
  // The play information is a string member whose text is itself JSON.
  const Text answer(R"({"data":{"content":"\u897f\u74dc\u89c6\u9891 \u0026 more",)"
                    R"("video_play_info":"{\"status\":10,\"video_list\":{)"
                    R"(\"video_1\":{\"main_url\":\"aHR0cDovL2EvMQ==\"},)"
                    R"(\"video_2\":{\"main_url\":\"aHR0cDovL2EvMg==\"}}}"}})");
  JsonDocument doc;
  ASSERT_TRUE(doc.load(answer));
  EXPECT_EQ(doc.getText(Text("data.content")), gbk("西瓜视频 & more"));
  // The string member comes out with its \" escapes removed, which makes it a JSON text in its own
  // right.
  const Text playInfo = doc.getText(Text("data['video_play_info']"));
  // Fourteen characters is exactly the length of the expected prefix {"status":10,".
  EXPECT_EQ(playInfo.view().substr(0, 14), "{\"status\":10,\"");

  // Loading into the same handle replaces the outer document, which the last two cases confirm.
  ASSERT_TRUE(doc.load(playInfo));
  struct Case {
    const char* path;
    const char* text;
  };
  // Absent keys read as empty text, and the main_url values come back byte for byte, with no
  // decoding by the document.
  const Case cases[] = {
      {"['video_list']['video_4']['main_url']", ""},
      {"['video_list']['video_3']['main_url']", ""},
      {"['video_list']['video_2']['main_url']", "aHR0cDovL2EvMg=="},
      {"['video_list']['video_1']['main_url']", "aHR0cDovL2EvMQ=="},
      // The second load forgot the first answer.
      {"data.content", ""},
      {"data['video_play_info']", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.getText(Text(c.path)), Text(c.text));
  }
}

// Only strict JSON loads. A top-level scalar is taken, except null, which is refused. Trailing
// data, trailing commas, single quotes, bare names, comments, script-only literals and wrapping
// parentheses all fail.
TEST(JsonDocumentLoad, AcceptsExactlyTheJsonGrammar) {
  struct Case {
    std::string text;
    bool loads;
  };
  // The last case is built with an explicit length of 11 so that its zero byte survives into the
  // text. Raw control characters inside a string, the tab as well as the zero, make the load fail.
  const Case cases[] = {
      {"{}", true},
      {"[]", true},
      {" \r\n\t{\"a\":1} \n", true},
      {"\"text\"", true},
      {"12.5", true},
      {"false", true},
      {"", false},
      {"   ", false},
      {"null", false},
      {"<html><body>502 Bad Gateway</body></html>", false},
      {R"({"item_list":[{"desc":"cut)", false},
      {R"({"a":1} {"b":2})", false},
      {R"({"a":1,})", false},
      {"{'a':1}", false},
      {"{a:1}", false},
      {R"({"a":1 /* note */})", false},
      {"[1,2]garbage", false},
      {"NaN", false},
      {"Infinity", false},
      {"undefined", false},
      {"({})", false},
      {"\"\\ud800\"", true},  // a lone surrogate escape, as a script engine takes it
      {"\"\\ud800", false},
      {"\"\\ud80\"", false},
      {"\"\\x41\"", false},
      {"[1e400]", true},  // beyond the range of a double, as a script engine takes it
      {"[1e]", false},
      {"[-]", false},
      {"[01]", false},
      {"[1.]", false},
      {"[.5]", false},
      {"[+1]", false},
      {"[tru]", false},
      {"[nul]", false},
      {"\"tab\tinside\"", false},
      {std::string("{\"a\":\"x\0y\"}", 11), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JsonDocument doc;
    EXPECT_EQ(doc.load(Text(c.text)), c.loads);
    // After a failed load the document is null rather than the previous value or an empty object.
    if (!c.loads) {
      // A failed load leaves the document null.
      EXPECT_EQ(doc.valueType(Text()), kJsonNull);
      EXPECT_EQ(doc.toJsonText(), Text("null"));
      EXPECT_EQ(doc.getText(Text()), Text());
      EXPECT_EQ(doc.getText(Text("a")), Text());
      EXPECT_EQ(doc.valueType(Text("a")), kJsonUnresolved);
    }
  }
}

// Valid JSON that a service may send and that a script engine reads without complaint.
TEST(JsonDocumentLoad, AcceptsWhatAScriptEngineAccepts) {
  // text is the plain getText result and jsonText the asJson one. Both are empty where the path
  // finds nothing.
  struct Case {
    const char* json;
    const char* path;
    const char* text;
    const char* jsonText;
  };
  const Case cases[] = {
      {R"({"a":1e400,"t":"ok"})", "a", "Infinity", "null"},
      {R"({"a":1e400,"t":"ok"})", "t", "ok", "\"ok\""},
      {R"({"a":-1e400})", "a", "-Infinity", "null"},
      {R"({"a":[1E+400,2]})", "a", "Infinity,2", "[null,2]"},
      // A lone surrogate is one "?" in system text.
      {R"({"t":"\ud83d abc"})", "t", "? abc", "\"? abc\""},
      {R"({"t":"abc\ud83d"})", "t", "abc?", "\"abc?\""},
      {R"({"t":"\ude00x"})", "t", "?x", "\"?x\""},
      {R"({"t":"\ud83d\u0041"})", "t", "?A", "\"?A\""},
      {R"({"t":"\ud83d\ud83d\ude00."})", "t", "??.", "\"??.\""},
      {R"({"t":"\ud83d\\ude00"})", "t", "?\\ude00", "\"?\\\\ude00\""},
      {R"({"\udc00":1})", "['\u00e9']", "", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.json) + " " + c.path);
    JsonDocument doc;
    ASSERT_TRUE(doc.load(Text(c.json)));
    EXPECT_EQ(doc.getText(Text(c.path)), Text(c.text));
    EXPECT_EQ(doc.getText(Text(c.path), true), Text(c.jsonText));
    // What the document writes out loads again.
    JsonDocument again;
    // Infinities are written as null and lone surrogates as "?", so the written text always passes
    // load again.
    EXPECT_TRUE(again.load(doc.toJsonText()));
  }
  JsonDocument doc;
  // getNumber gives the stored infinity itself, and valueType still calls it a number.
  ASSERT_TRUE(doc.load(Text(R"({"a":1e400,"b":-1e400,"\udc00":1})")));
  EXPECT_EQ(doc.getNumber(Text("a")), std::numeric_limits<double>::infinity());
  EXPECT_EQ(doc.getNumber(Text("b")), -std::numeric_limits<double>::infinity());
  EXPECT_EQ(doc.valueType(Text("a")), kJsonNumber);
  std::vector<Text> names;
  ASSERT_EQ(doc.memberNames(names), 3);
  // The member named by a lone surrogate escape is listed as "?", in third place, which is its
  // place in the text.
  EXPECT_EQ(names[2], Text("?"));
}

// A name given twice: the last value counts, at the place of the first, in small objects and in
// large ones alike.
TEST(JsonDocumentLoad, RepeatedNamesKeepTheLastValue) {
  // The member counts run on both sides of 32, so the small and large objects named above are both
  // covered.
  for (int members : {2, 31, 32, 33, 200}) {
    SCOPED_TRACE(members);
    std::string json = "{";
    for (int i = 0; i < members; ++i)
      json += "\"m" + std::to_string(i) + "\":" + std::to_string(i) + ",";
    // The repeated m0 and m1 come after all the others, and m1 changes from a number to an object.
    // With 2 members the text is {"m0":0,"m1":1,"m0":"again","m1":{"x":1}}. It lists two names,
    // with m0 reading "again" and m1.x reading "1".
    json += "\"m0\":\"again\",\"m1\":{\"x\":1}}";
    JsonDocument doc;
    ASSERT_TRUE(doc.load(Text(json)));
    std::vector<Text> names;
    // Repeats add no names, so the count equals the number of distinct members.
    ASSERT_EQ(doc.memberNames(names), members);
    EXPECT_EQ(names[0], Text("m0"));
    EXPECT_EQ(names[1], Text("m1"));
    EXPECT_EQ(doc.getText(Text("m0")), Text("again"));
    EXPECT_EQ(doc.getText(Text("m1.x")), Text("1"));
    // The last original member must still hold its own value, which shows that replacing m0 and m1
    // did not shift or overwrite other members.
    if (members > 2) {
      EXPECT_EQ(doc.getText(Text("m" + std::to_string(members - 1))),
                Text(std::to_string(members - 1)));
    }
  }
}

TEST(JsonDocumentLoad, NewDocumentIsAnEmptyObjectAndLoadReplacesIt) {
  JsonDocument doc;
  EXPECT_EQ(doc.valueType(Text()), kJsonObject);
  EXPECT_EQ(doc.toJsonText(), Text("{}"));
  ASSERT_TRUE(doc.load(Text(R"({"first":1,"both":"a"})")));
  ASSERT_TRUE(doc.load(Text(R"({"second":2,"both":"b"})")));
  EXPECT_EQ(doc.getText(Text("first")), Text());
  // After the second load "first" is an absent member of an existing object, which reads as
  // kJsonNull, not kJsonUnresolved.
  EXPECT_EQ(doc.valueType(Text("first")), kJsonNull);
  EXPECT_EQ(doc.getText(Text("both")), Text("b"));
  // A failed load also throws away the previous document, so "second" is gone too.
  EXPECT_FALSE(doc.load(Text("<html>")));
  EXPECT_EQ(doc.getText(Text("second")), Text());
  // clear succeeds and leaves the empty object, the same state a new handle starts in.
  EXPECT_TRUE(doc.clear());
  EXPECT_EQ(doc.toJsonText(), Text("{}"));
}

// One document with a value of every kind, read through every path form.
class JsonDocumentPaths : public ::testing::Test {
 protected:
  // The root has sixteen members. "da" is both a member and the prefix of "data", and the root
  // member "x" lets the rooted-path cases tell the root from member da.
  void SetUp() override {
    ASSERT_TRUE(doc.load(Text(R"({
      "data": {"content": "c", "n": 1.5, "list": [1, "a", null]},
      "da": {"x": "member da"},
      "x": "root x",
      "str": "s", "empty": "", "num": 100, "yes": true, "no": false, "nil": null,
      "obj": {"inner": {"deep": "d"}}, "arr": [[1, [2, 3]], null, [], {}, true],
      "odd name": "spaced", "quo'te": "apostrophe", "dq\"x": "double", "7": "seven",
      "\u4e2d\u6587": "chinese key"
    })")));
  }
  JsonDocument doc;
};

TEST_F(JsonDocumentPaths, ReadsEveryFormAndKind) {
  struct Case {
    const char* path;
    const char* text;
    // A null json skips the two JSON-text checks for values whose written form is long.
    const char* json;  // not checked when null
    int type;
  };
  // An absent member of an existing object is kJsonNull, but stepping through an absent or null
  // value is kJsonUnresolved. Objects read as "[object Object]", and arrays join their elements
  // with commas. Nested arrays are flattened and null gives an empty slot, so arr reads
  // "1,2,3,,,[object Object],true". Script properties such as length and indexing into a string
  // are not supported and read as null.
  const Case cases[] = {
      {"str", "s", "\"s\"", kJsonString},
      {".str", "", "", kJsonUnresolved},
      {"['str']", "s", "\"s\"", kJsonString},
      {"[\"str\"]", "s", "\"s\"", kJsonString},
      {"empty", "", "\"\"", kJsonString},
      {"num", "100", "100", kJsonNumber},
      {"yes", "true", "true", kJsonBoolean},
      {"no", "false", "false", kJsonBoolean},
      {"nil", "", "null", kJsonNull},
      {"absent", "", "", kJsonNull},
      {"absent.member", "", "", kJsonUnresolved},
      {"nil.member", "", "", kJsonUnresolved},
      {"absent[0]", "", "", kJsonUnresolved},
      {"obj", "[object Object]", R"({"inner":{"deep":"d"}})", kJsonObject},
      {"obj.inner.deep", "d", "\"d\"", kJsonString},
      {"obj['inner'][\"deep\"]", "d", "\"d\"", kJsonString},
      {"['obj'].inner['deep']", "d", "\"d\"", kJsonString},
      {"arr", "1,2,3,,,[object Object],true", "[[1,[2,3]],null,[],{},true]", kJsonArray},
      {"arr[0][1][0]", "2", "2", kJsonNumber},
      {"arr[1]", "", "null", kJsonNull},
      {"arr[99]", "", "", kJsonNull},
      {"arr[99].x", "", "", kJsonUnresolved},
      {"arr['0']", "1,2,3", "[1,[2,3]]", kJsonArray},
      {"arr.length", "", "", kJsonNull},
      {"str.length", "", "", kJsonNull},
      {"str[0]", "", "", kJsonNull},
      {"obj[7]", "", "", kJsonNull},
      {"[7]", "seven", "\"seven\"", kJsonString},
      {"['odd name']", "spaced", "\"spaced\"", kJsonString},
      {"['quo\\'te']", "apostrophe", "\"apostrophe\"", kJsonString},
      {"[\"quo'te\"]", "apostrophe", "\"apostrophe\"", kJsonString},
      {"['dq\"x']", "double", "\"double\"", kJsonString},
      {"data.list", "1,a,", "[1,\"a\",null]", kJsonArray},
      // A leading name is a member of the root, even when it begins with the root's name.
      {"data.content", "c", "\"c\"", kJsonString},
      {"data['n']", "1.5", "1.5", kJsonNumber},
      // A path that begins with the root's name and reads from the root is rooted ...
      {"da.x", "root x", "\"root x\"", kJsonString},
      {"da['str']", "s", "\"s\"", kJsonString},
      {"da", "[object Object]", nullptr, kJsonObject},
      // ... otherwise it is relative like any other.
      {"da.absent", "", "", kJsonNull},
      {"dax", "", "", kJsonNull},
      {"", "[object Object]", nullptr, kJsonObject},
  };
  // getText with asJson and getJsonText must agree for every case that has a json value.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.getText(Text(c.path)), Text(c.text));
    if (c.json != nullptr) {
      EXPECT_EQ(doc.getText(Text(c.path), true), Text(c.json));
      EXPECT_EQ(doc.getJsonText(Text(c.path)), Text(c.json));
    }
    EXPECT_EQ(doc.valueType(Text(c.path)), c.type);
  }
  // Paths are system text too, so a non-ASCII name works in both the bracket form and the bare
  // form.
  EXPECT_EQ(doc.getText(gbk("['中文']")), Text("chinese key"));
  EXPECT_EQ(doc.getText(gbk("中文")), Text("chinese key"));
}

// The paths cover unbalanced brackets and quotes, unquoted bracket names, negative, fractional,
// spaced and hex indexes, empty steps, a raw newline, a bad escape, a stray quote and a lone
// surrogate. Every read must find nothing, and every write must fail.
TEST_F(JsonDocumentPaths, MalformedPathsLeadNowhere) {
  const char* const paths[] = {
      "[",          "]",     "['str'",     "['str]",  "[\"str']",    "str]",      "[str]",
      "str[",       "str[0", "arr[0",      "arr[0]]", "arr[-1]",     "arr[1.5]",  "arr[ 0 ]",
      "obj..inner", "obj.",  "obj.inner.", "1str",    "str(0)",      "obj inner", "['a\nb']",
      "['x\\u12']", "'str'", "\"str\"",    "str;x=1", "arr[0x1]",    "[''']",     "['\\",
      "[\"",        "...",   "da.",        "da[",     "['\\ud800']",
  };
  for (const char* path : paths) {
    SCOPED_TRACE(path);
    EXPECT_EQ(doc.getText(Text(path)), Text());
    EXPECT_EQ(doc.getJsonText(Text(path)), Text());
    EXPECT_EQ(doc.valueType(Text(path)), kJsonUnresolved);
    EXPECT_FALSE(doc.setValue(Text(path), Text("v")));
    EXPECT_FALSE(doc.setNumber(Text(path), 1));
    EXPECT_FALSE(doc.deleteMember(Text(path)));
  }
  // Nothing was written anywhere.
  std::vector<Text> names;
  // Still sixteen root members, so no failed write created a member on its way.
  EXPECT_EQ(doc.memberNames(names), 16);
}

// resolvePath rewrites the path in place into the form rooted at "da" and returns whether it
// reaches a value. nil resolves to a null value, so it gives false even though it is rewritten.
TEST_F(JsonDocumentPaths, ResolvePathWritesTheRootedForm) {
  struct Case {
    const char* path;
    const char* rooted;
    bool leads;
  };
  // "da.x" is already rooted because x exists at the root. "da.absent" is not, so it gains a
  // second "da". The malformed "[" is still prefixed before failing.
  const Case cases[] = {
      {"", "da", true},
      {"str", "da.str", true},
      {"['str']", "da['str']", true},
      {"nil", "da.nil", false},
      {"absent.x", "da.absent.x", false},
      {"data.content", "da.data.content", true},
      {"da.x", "da.x", true},
      {"da.absent", "da.da.absent", false},
      {"[", "da[", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    Text path(c.path);
    EXPECT_EQ(doc.resolvePath(path), c.leads);
    EXPECT_EQ(path, Text(c.rooted));
  }
}

TEST_F(JsonDocumentPaths, MembersAndCounts) {
  // The stale entry must vanish, because memberNames replaces the vector's contents.
  std::vector<Text> names{Text("stale")};
  EXPECT_EQ(doc.memberNames(names, Text("data")), 3);
  EXPECT_EQ(names, (std::vector<Text>{Text("content"), Text("n"), Text("list")}));
  // Members keep the order of the text, numeric names included.
  ASSERT_EQ(doc.memberNames(names), 16);
  EXPECT_EQ(names[0], Text("data"));
  EXPECT_EQ(names[14], Text("7"));
  EXPECT_EQ(names[15], gbk("中文"));
  // Arrays, strings, null and unresolved paths all give a count of 0 and an empty vector.
  for (const char* notObject : {"arr", "str", "nil", "absent", "absent.x"}) {
    SCOPED_TRACE(notObject);
    EXPECT_EQ(doc.memberNames(names, Text(notObject)), 0);
    EXPECT_TRUE(names.empty());
  }

  // The names text is split at CR LF: a name that holds CR LF is two names, and a text made of
  // one empty name is no names at all.
  struct NamesCase {
    const char* json;
    std::vector<Text> names;
  };
  // A name holding a lone CR or LF stays whole. {"a\r\nb":1,"c":2} gives the names text a, b and c
  // split into three. {"a":1,"":2} ends in an empty piece that is dropped, giving only a.
  // {"":1,"a":2} keeps its leading empty name.
  const NamesCase namesCases[] = {
      {R"({"":1})", {}},
      {R"({})", {}},
      {R"({"a\r\nb":1})", {Text("a"), Text("b")}},
      {R"({"a\r\nb":1,"c":2})", {Text("a"), Text("b"), Text("c")}},
      {R"({"a\rb":1,"c\n":2})", {Text("a\rb"), Text("c\n")}},
      {R"({"":1,"a":2})", {Text(), Text("a")}},
      {R"({"a":1,"":2})", {Text("a")}},
      {R"({"x\r\n":1})", {Text("x")}},
  };
  for (const NamesCase& c : namesCases) {
    SCOPED_TRACE(c.json);
    JsonDocument other;
    ASSERT_TRUE(other.load(Text(c.json)));
    EXPECT_EQ(other.memberNames(names), static_cast<int>(c.names.size()));
    EXPECT_EQ(names, c.names);
  }

  struct Case {
    const char* path;
    int count;
  };
  // Only arrays count. An object, a string, an absent value and the root object all give 0, and
  // arr[2] is an empty array.
  const Case cases[] = {{"arr", 5}, {"arr[2]", 0}, {"data.list", 3}, {"obj", 0},
                        {"str", 0}, {"absent", 0}, {"absent.x", 0},  {"", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.arrayCount(Text(c.path)), c.count);
  }
}

TEST_F(JsonDocumentPaths, ArrayElementReads) {
  EXPECT_EQ(doc.getArrayText(1, Text("data.list")), Text("a"));
  // Without asJson only a string element gives a text.
  EXPECT_EQ(doc.getArrayText(0, Text("data.list")), Text());
  // With asJson every kind of element gives text: the number as "1" and the null as "null".
  EXPECT_EQ(doc.getArrayText(0, Text("data.list"), true), Text("1"));
  EXPECT_EQ(doc.getArrayText(2, Text("data.list"), true), Text("null"));
  // An index past the end or below zero gives empty text even with asJson.
  EXPECT_EQ(doc.getArrayText(3, Text("data.list"), true), Text());
  EXPECT_EQ(doc.getArrayText(-1, Text("data.list"), true), Text());
  EXPECT_EQ(doc.getArrayText(0, Text("absent"), true), Text());
  // An index on an object names the member of that name.
  EXPECT_EQ(doc.getArrayText(7, Text()), Text("seven"));

  // element holds just the first element of arr, so its paths start from that array.
  JsonDocument element = doc.getArrayObject(0, Text("arr"));
  EXPECT_EQ(element.toJsonText(), Text("[1,[2,3]]"));
  EXPECT_EQ(element.getText(Text("[1][1]")), Text("3"));
  // An index past the end gives a document whose value is null.
  EXPECT_EQ(doc.getArrayObject(9, Text("arr")).toJsonText(), Text("null"));
  EXPECT_EQ(doc.getArrayObject(0, Text("absent.x")).valueType(Text()), kJsonNull);
}

// Numbers use the shortest form that reads back to the same double. Values from 1e-6 up to below
// 1e21 are written in full and others with an exponent, and negative zero is "0". Integers beyond
// 2^53 become the nearest double, so 9007199254740993 reads 9007199254740992.
TEST(JsonDocumentNumbers, TextsFollowTheScriptForm) {
  // Each expected text is what node prints for String(JSON.parse(json)).
  struct Case {
    const char* json;
    const char* text;
  };
  const Case cases[] = {
      {"1.5", "1.5"},
      {"100", "100"},
      {"1.0", "1"},
      {"0", "0"},
      {"-0", "0"},
      {"-0.0", "0"},
      {"1e21", "1e+21"},
      {"1e20", "100000000000000000000"},
      {"999999999999999900000", "999999999999999900000"},
      {"123456789012345680000", "123456789012345680000"},
      {"12345678901234567890", "12345678901234567000"},
      {"18446744073709551615", "18446744073709552000"},
      {"-9223372036854775808", "-9223372036854776000"},
      {"9007199254740993", "9007199254740992"},
      {"1e-7", "1e-7"},
      {"2.5e-7", "2.5e-7"},
      {"1e-6", "0.000001"},
      {"0.000001", "0.000001"},
      {"0.0000012345", "0.0000012345"},
      {"0.1e-5", "0.000001"},
      {"0.1", "0.1"},
      {"0.3", "0.3"},
      {"4.35", "4.35"},
      {"-123.456", "-123.456"},
      {"1234567.125", "1234567.125"},
      {"-1.5e-10", "-1.5e-10"},
      {"123e-20", "1.23e-18"},
      {"1.25e+25", "1.25e+25"},
      {"1e300", "1e+300"},
      {"5e-324", "5e-324"},
      {"1.7976931348623157e308", "1.7976931348623157e+308"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.json);
    JsonDocument doc;
    // Each number appears both as member n and as the only element of a, so the scalar read, the
    // array join and the array's JSON form are all checked on the same value.
    ASSERT_TRUE(doc.load(Text(std::string("{\"n\":") + c.json + ",\"a\":[" + c.json + "]}")));
    EXPECT_EQ(doc.getText(Text("n")), Text(c.text));
    EXPECT_EQ(doc.getText(Text("n"), true), Text(c.text));
    EXPECT_EQ(doc.getText(Text("a")), Text(c.text));
    EXPECT_EQ(doc.getJsonText(Text("a")), Text(std::string("[") + c.text + "]"));
    EXPECT_EQ(doc.valueType(Text("n")), kJsonNumber);
  }
}

TEST(JsonDocumentNumbers, SetAndGet) {
  JsonDocument doc;
  // The strings test how getNumber parses text: surrounding spaces are allowed, but trailing
  // letters or "inf" give 0. true gives 1, and an object or absent path gives 0.
  ASSERT_TRUE(doc.load(Text(R"({"s":"12.5","t":" -3 ","u":"12abc","v":"inf","b":true,"o":{}})")));
  struct Case {
    const char* path;
    double number;
  };
  const Case cases[] = {{"s", 12.5}, {"t", -3}, {"u", 0},      {"v", 0},
                        {"b", 1},    {"o", 0},  {"absent", 0}, {"absent.x", 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(doc.getNumber(Text(c.path)), c.number);
  }
  // 0.1 + 0.2 is not 0.3 in a double, and the text shows all seventeen digits needed to read it
  // back exactly.
  EXPECT_TRUE(doc.setNumber(Text("n"), 0.1 + 0.2));
  EXPECT_EQ(doc.getText(Text("n")), Text("0.30000000000000004"));
  EXPECT_EQ(doc.getNumber(Text("n")), 0.1 + 0.2);
  EXPECT_TRUE(doc.setNumber(Text("o.zero"), 0));  // a zero is stored although it is falsy
  EXPECT_EQ(doc.getJsonText(Text("o")), Text(R"({"zero":0})"));
  // A stored infinity reads as "Infinity" but is written as null, the same as one that was loaded.
  EXPECT_TRUE(doc.setNumber(Text("inf"), 1.0 / 0.0));
  EXPECT_EQ(doc.getText(Text("inf")), Text("Infinity"));
  EXPECT_EQ(doc.getJsonText(Text("inf")), Text("null"));
  EXPECT_TRUE(doc.setNumber(Text("minf"), -1.0 / 0.0));
  EXPECT_EQ(doc.getText(Text("minf")), Text("-Infinity"));
  // setNumber does not create missing parents, so the write fails when absent is not there.
  EXPECT_FALSE(doc.setNumber(Text("absent.x"), 1));
}

TEST(JsonDocumentTexts, JsonTextEscapes) {
  JsonDocument doc;
  // The input escapes every kind of special character, in a member name as well as a value.
  ASSERT_TRUE(doc.load(Text(R"({"k\n":"\u0001\u001f\b\f\n\r\t\"\\\/\u007f x","e":"\u00e9"})")));
  EXPECT_EQ(doc.toJsonText(), Text(std::string(R"({"k\n":"\u0001\u001f\b\f\n\r\t\"\\/)") + "\x7F" +
                                   R"( x","e":")" + gbk("é").str() + "\"}"));
  // The quoted name in the path carries its own \n escape to reach the member "k\n".
  EXPECT_EQ(doc.getText(Text("['k\\n']")), Text("\x01\x1F\b\f\n\r\t\"\\/\x7F x"));
}

TEST(JsonDocumentTexts, UnicodeComesBackInTheSystemCodePage) {
  JsonDocument doc;
  // The same title three ways: with \u escapes, as raw GBK inside the text, and with a character
  // that GBK lacks.
  const Text json = Text(R"({"escaped":"\u6807\u9898 A\/B","raw":")") + gbk("标题 A/B") +
                    Text(R"(","emoji":"ok \ud83d\ude00!","zero":"a\u0000b"})");
  ASSERT_TRUE(doc.load(json));
  // The escaped form and the raw form give the same system-text bytes.
  EXPECT_EQ(doc.getText(Text("escaped")), Text("\xB1\xEA\xCC\xE2 A/B"));
  EXPECT_EQ(doc.getText(Text("raw")), Text("\xB1\xEA\xCC\xE2 A/B"));
  // The surrogate pair is a single character that GBK lacks, so it becomes one "?" rather than
  // two.
  EXPECT_EQ(doc.getText(Text("emoji")), Text("ok ?!"));
  EXPECT_EQ(doc.getText(Text("emoji"), true), Text("\"ok ?!\""));
  // A text handed out ends at its first zero character; the JSON text escapes it.
  EXPECT_EQ(doc.getText(Text("zero")), Text("a"));
  EXPECT_EQ(doc.getJsonText(Text("zero")), Text("\"a\\u0000b\""));
}

TEST(JsonDocumentTexts, MixedTextsConvertAsTheWholeTextWould) {
  // Pieces of GBK between ASCII: trail bytes that equal ASCII characters ("\x81\x5C" is one
  // character whose second byte is a backslash), the single-byte euro sign, stray lead bytes.
  const std::string pieces[] = {
      "\xB1\xEA\xCC\xE2",
      "a\x81\x5C"
      "b",
      "\x81\x5C",
      "\x80 euro",
      "\xFF",
      "x\x81",
      "\x81 y",
      "\xB1\xEA"
      "A\xCC\xE2",
      "\xA1\xA1 \xA1\xA1",
      "\x81\x40\x81",
  };
  // Each piece is used as a string value and as a member name, then stored by setValue. All three
  // results must equal the whole piece round-tripped through UTF-8. A trail byte of 0x5C must stay
  // part of its character; if load took it as a backslash it would start an escape.
  for (const std::string& piece : pieces) {
    SCOPED_TRACE(piece);
    const Text expected = utf8ToText(textToUtf8(Text(piece)));
    JsonDocument doc;
    ASSERT_TRUE(doc.load(Text("{\"s\":\"" + piece + "\",\"" + piece + "\":1}")));
    EXPECT_EQ(doc.getText(Text("s")), expected);
    std::vector<Text> names;
    ASSERT_EQ(doc.memberNames(names), 2);
    EXPECT_EQ(names[1], expected);
    ASSERT_TRUE(doc.setValue(Text("t"), Text(piece)));
    EXPECT_EQ(doc.getText(Text("t")), expected);
  }
}

TEST(JsonDocumentTexts, InvalidBytesInTheTextBecomeReplacementCharacters) {
  // A stray lead byte and a lone trail byte are not GBK; the conversion makes them U+FFFD, which
  // the reads give back as "?".
  JsonDocument doc;
  ASSERT_TRUE(doc.load(Text("{\"a\":\"x\xFFy\x81 z\",\"b\":1}")));
  // Each invalid byte becomes its own "?", and the member after it still loads.
  EXPECT_EQ(doc.getText(Text("a")), Text("x?y? z"));
  EXPECT_EQ(doc.getText(Text("b")), Text("1"));
}

TEST(JsonDocumentSetValue, StoredTextsReadBackUnchanged) {
  const std::string values[] = {
      "plain",
      "back\\slash \\\\ twice \\n not a newline",
      "it's 'quoted'",
      "say \"hi\"",
      "line one\r\nline two\nthree\r",
      "all: \\ ' \" \r \n",
      "",
      // A GBK title whose last character has 0x5C, the byte of a backslash, as its second byte.
      "\xB1\xEA\xCC\xE2\x81\x5C \\",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    JsonDocument doc;
    // setValue does not create the missing object obj, so the first write fails.
    EXPECT_FALSE(doc.setValue(Text("obj.text"), Text(value)));  // obj is absent
    ASSERT_TRUE(doc.setValue(Text("text"), Text(value)));
    EXPECT_EQ(doc.getText(Text("text")), Text(value));
    EXPECT_EQ(doc.valueType(Text("text")), kJsonString);
    // The asJson form parses "{}" and creates obj, and the plain form then stores the value inside
    // it exactly as given.
    ASSERT_TRUE(doc.setValue(Text("['obj']"), Text("{}"), true));
    ASSERT_TRUE(doc.setValue(Text("['obj'][\"text\"]"), Text(value)));
    EXPECT_EQ(doc.getText(Text("obj.text")), Text(value));
  }
}

TEST(JsonDocumentSetValue, StoredBackslashesStandUnescapedInJsonTexts) {
  JsonDocument doc;
  ASSERT_TRUE(doc.setValue(Text("path"), Text("C:\\dir\\file \"x\"")));
  // A string stored by setValue is written back with its backslashes as they are, but its quotes
  // escaped. The result is not a JSON text that reads back to the same string.
  EXPECT_EQ(doc.getJsonText(Text("path")), Text(R"("C:\dir\file \"x\"")"));
  EXPECT_EQ(doc.toJsonText(), Text(R"({"path":"C:\dir\file \"x\""})"));
  EXPECT_EQ(doc.getText(Text("path"), true), Text(R"("C:\dir\file \"x\"")"));
  // A copy of the subtree keeps the stored string as it was.
  EXPECT_EQ(doc.getObject(Text("path")).getText(Text()), Text("C:\\dir\\file \"x\""));
  // A backslash loaded from a JSON text is an ordinary character and is escaped.
  ASSERT_TRUE(doc.load(Text(R"({"p":"a\\b"})")));
  EXPECT_EQ(doc.getJsonText(Text("p")), Text(R"("a\\b")"));
  EXPECT_EQ(doc.getText(Text("p")), Text("a\\b"));
}

TEST(JsonDocumentSetValue, JsonValuesStoreOrMerge) {
  struct Case {
    const char* start;
    const char* path;
    const char* value;
    bool ok;
    const char* after;
  };
  // Arrays and objects merge: an array gets the source array's elements appended, and an object is
  // merged member by member, recursing into objects and arrays. New members go at the end, after
  // "keep". A null is replaced by an object. A source that does not fit an array or object target,
  // such as an object given to an array or a flat string given to a member holding an object,
  // changes nothing but still succeeds. An array source given to an object adds members named "0"
  // and "1". Invalid JSON fails and leaves the document as it was.
  const Case cases[] = {
      // Where nothing is, the value is stored as it is.
      {R"({})", "a", R"({"x":[1]})", true, R"({"a":{"x":[1]}})"},
      {R"({"a":null})", "a", "[1,2]", true, R"({"a":[1,2]})"},
      {R"({})", "a", "null", true, R"({"a":null})"},
      {R"({})", "a", "", false, R"({})"},
      {R"({})", "a", "{bad", false, R"({})"},
      {R"({})", "a.b", "1", false, R"({})"},
      // Arrays get the source's elements appended.
      {R"({"a":[1]})", "a", "[2,[3]]", true, R"({"a":[1,2,[3]]})"},
      {R"({"a":[1]})", "a", R"({"x":1})", true, R"({"a":[1]})"},
      // Objects merge member by member.
      {R"({"s":"old","b":true,"n":1,"z":null,"o":{"k":"v","m":[1]},"keep":0})", "",
       R"({"s":"new","b":false,"n":2,"z":{"q":1},"o":{"k":"w","m":[2],"add":3},"more":"x"})", true,
       R"({"s":"new","b":false,"n":2,"z":{"q":1},"o":{"k":"w","m":[1,2],"add":3},"keep":0,)"
       R"("more":"x"})"},
      {R"({"o":{"k":1}})", "o", "", true, R"({"o":{"k":1}})"},
      {R"({"o":{"k":1}})", "o", "5", true, R"({"o":{"k":1}})"},
      {R"({"o":{"k":1}})", "o", R"(["p","q"])", true, R"({"o":{"k":1,"0":"p","1":"q"}})"},
      {R"({"o":{"k":{"d":1}}})", "o", R"({"k":"flat"})", true, R"({"o":{"k":{"d":1}}})"},
      // Any other existing value is replaced.
      {R"({"s":"text"})", "s", R"({"x":1})", true, R"({"s":{"x":1}})"},
      {R"({"n":3})", "n", "4", true, R"({"n":4})"},
      {R"({"o":{}})", "o", "{bad", false, R"({"o":{}})"},
      {R"({"a":[1]})", "a", "[2,", false, R"({"a":[1]})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.start) + " " + c.path + " " + c.value);
    JsonDocument doc;
    ASSERT_TRUE(doc.load(Text(c.start)));
    EXPECT_EQ(doc.setValue(Text(c.path), Text(c.value), true), c.ok);
    EXPECT_EQ(doc.toJsonText(), Text(c.after));
  }
}

TEST(JsonDocumentEdits, ExpressionsArraysAndMembers) {
  JsonDocument doc;
  // setExpression takes only JSON; script constructs such as new Array() fail.
  EXPECT_TRUE(doc.setExpression(Text("list"), Text(R"([1,{"a":"b"}])")));
  EXPECT_FALSE(doc.setExpression(Text("list"), Text("[1,")));
  EXPECT_FALSE(doc.setExpression(Text("list"), Text("new Array()")));
  EXPECT_FALSE(doc.setExpression(Text("absent.x"), Text("1")));
  EXPECT_EQ(doc.toJsonText(), Text(R"({"list":[1,{"a":"b"}]})"));

  // Without asJson the text is appended as a string, backslash and all.
  EXPECT_TRUE(doc.appendToArray(Text("it's \\ text"), Text("list")));
  EXPECT_TRUE(doc.appendToArray(Text(R"({"raw":true})"), Text("list"), true));
  EXPECT_FALSE(doc.appendToArray(Text("{raw"), Text("list"), true));
  EXPECT_EQ(doc.getJsonText(Text("list")), Text(R"([1,{"a":"b"},"it's \\ text",{"raw":true}])"));
  EXPECT_EQ(doc.getArrayText(2, Text("list")), Text("it's \\ text"));
  // A path that does not hold an array becomes one first.
  EXPECT_TRUE(doc.appendToArray(Text("x"), Text("fresh")));
  EXPECT_TRUE(doc.setValue(Text("str"), Text("s")));
  // "str" held a string, so it is replaced by an array holding 2.
  EXPECT_TRUE(doc.appendToArray(Text("2"), Text("str"), true));
  EXPECT_FALSE(doc.appendToArray(Text("x"), Text("absent.y")));
  EXPECT_EQ(doc.getJsonText(Text("fresh")), Text(R"(["x"])"));
  EXPECT_EQ(doc.getJsonText(Text("str")), Text("[2]"));

  EXPECT_TRUE(doc.setArrayItem(0, Text("list"), Text("first")));
  EXPECT_TRUE(doc.setArrayItem(1, Text("list"), Text("[true]"), true));
  // The list has 4 elements, so writing index 6 pads indexes 4 and 5 with null.
  EXPECT_TRUE(doc.setArrayItem(6, Text("list"), Text("after a gap")));
  EXPECT_FALSE(doc.setArrayItem(0, Text("list"), Text("[bad"), true));
  EXPECT_FALSE(doc.setArrayItem(-1, Text("list"), Text("x")));
  // A far index is refused rather than padded, and so are a negative index and a string element as
  // the target.
  EXPECT_FALSE(doc.setArrayItem(100000, Text("list"), Text("far")));
  EXPECT_FALSE(doc.setArrayItem(0, Text("absent"), Text("x")));
  EXPECT_FALSE(doc.setArrayItem(0, Text("fresh[0]"), Text("into a string")));
  EXPECT_EQ(doc.getJsonText(Text("list")),
            Text(R"(["first",[true],"it's \\ text",{"raw":true},null,null,"after a gap"])"));
  EXPECT_EQ(doc.valueType(Text("list[4]")), kJsonNull);
  // An index on an object names a member.
  EXPECT_TRUE(doc.setArrayItem(3, Text("list[3]"), Text("three")));
  EXPECT_EQ(doc.getText(Text("list[3]['3']")), Text("three"));

  // Removing index 4 leaves 6 elements, and -1 then removes the last, leaving 5. As a result 5 and
  // -6 both fall outside the list.
  EXPECT_TRUE(doc.removeArrayItem(4, Text("list")));
  EXPECT_TRUE(doc.removeArrayItem(-1, Text("list")));
  EXPECT_FALSE(doc.removeArrayItem(5, Text("list")));
  EXPECT_FALSE(doc.removeArrayItem(-6, Text("list")));
  EXPECT_FALSE(doc.removeArrayItem(0, Text("str[0]")));
  EXPECT_FALSE(doc.removeArrayItem(0, Text("absent")));
  EXPECT_EQ(doc.arrayCount(Text("list")), 5);
  EXPECT_EQ(doc.getText(Text("list")), Text("first,true,it's \\ text,[object Object],"));

  // Deleting an element sets it to null and keeps the length. Deleting an absent member succeeds,
  // while stepping through an absent value or deleting the root fails.
  EXPECT_TRUE(doc.deleteMember(Text("list[0]")));  // an element becomes null
  EXPECT_TRUE(doc.deleteMember(Text("fresh")));
  EXPECT_TRUE(doc.deleteMember(Text("fresh")));  // already gone
  EXPECT_FALSE(doc.deleteMember(Text("fresh.x")));
  EXPECT_FALSE(doc.deleteMember(Text()));
  EXPECT_EQ(doc.valueType(Text("fresh")), kJsonNull);
  EXPECT_EQ(doc.getJsonText(Text("list[0]")), Text("null"));
  std::vector<Text> names;
  EXPECT_EQ(doc.memberNames(names), 2);
  EXPECT_EQ(names, (std::vector<Text>{Text("list"), Text("str")}));
}

TEST(JsonDocumentHandles, CopiesShareTheDocument) {
  JsonDocument first;
  ASSERT_TRUE(first.load(Text(R"({"a":{"b":1}})")));
  // Copying a handle shares the document, so a write through second shows through first.
  JsonDocument second = first;
  EXPECT_TRUE(second.setValue(Text("a.c"), Text("seen")));
  EXPECT_EQ(first.getText(Text("a.c")), Text("seen"));
  JsonDocument third;
  third = second;
  // Clearing through third empties the document all three handles share.
  EXPECT_TRUE(third.clear());
  EXPECT_EQ(first.toJsonText(), Text("{}"));

  // load gives the loading handle a document of its own; the others keep theirs.
  ASSERT_TRUE(first.setValue(Text("kept"), Text("yes")));
  // load detaches second, so first and third keep the shared document.
  ASSERT_TRUE(second.load(Text(R"({"other":1})")));
  EXPECT_EQ(first.getText(Text("kept")), Text("yes"));
  EXPECT_EQ(third.getText(Text("kept")), Text("yes"));
  EXPECT_EQ(second.getText(Text("kept")), Text());

  // getObject copies the value into a document of its own.
  ASSERT_TRUE(first.load(Text(R"({"a":{"b":[1,2]}})")));
  JsonDocument part = first.getObject(Text("a"));
  EXPECT_EQ(part.toJsonText(), Text(R"({"b":[1,2]})"));
  // Writes to the copy leave first unchanged.
  EXPECT_TRUE(part.setNumber(Text("b[0]"), 9));
  EXPECT_EQ(first.getText(Text("a.b")), Text("1,2"));
  EXPECT_EQ(part.getText(Text("b")), Text("9,2"));
  // An absent path gives a null document, and an unresolved one gives a document whose root reads
  // as empty text.
  EXPECT_EQ(first.getObject(Text("absent")).toJsonText(), Text("null"));
  EXPECT_EQ(first.getObject(Text("absent.x")).getText(Text()), Text());

  // A handle emptied by a move reads as null and can load again.
  JsonDocument moved = std::move(part);
  EXPECT_EQ(moved.getText(Text("b")), Text("9,2"));
  // The moved-from handle has no document: reads give empty text and writes fail until load gives
  // it one again.
  EXPECT_EQ(part.getText(Text("b")), Text());  // NOLINT(bugprone-use-after-move)
  EXPECT_FALSE(part.setValue(Text("x"), Text("y")));
  EXPECT_TRUE(part.load(Text("[1]")));
  EXPECT_EQ(part.getText(Text()), Text("1"));
}

TEST(JsonDocumentRobustness, DeepNestingIsRefused) {
  struct Case {
    std::string text;
    bool loads;
  };
  // Nesting up to 512 levels loads and 513 is refused. Both closed and unclosed texts are refused
  // long before the end of 100000 levels.
  const Case cases[] = {
      {std::string(100000, '['), false},
      {std::string(100000, '[') + std::string(100000, ']'), false},
      {std::string(100000, '{'), false},
      {std::string(50000, '[') + "{\"a\":" + std::string(50000, '['), false},
      {std::string(512, '[') + std::string(512, ']'), true},
      {std::string(513, '[') + std::string(513, ']'), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.size());
    JsonDocument doc;
    EXPECT_EQ(doc.load(Text(c.text)), c.loads);
    // A loaded case has an element at [0][0] to write out, so the read is non-empty exactly when
    // the load succeeded.
    EXPECT_EQ(doc.getText(Text("[0][0]"), true).empty(), !c.loads);
  }

  // Writes cannot build a value deeper than a text may be: the root object and 511 arrays in a
  // are as deep as it goes.
  JsonDocument doc;
  // The root object is one level, so 511 arrays under a reach the 512 limit, and 512 arrays would
  // exceed it.
  ASSERT_TRUE(doc.setExpression(Text("a"), Text(std::string(511, '[') + std::string(511, ']'))));
  EXPECT_FALSE(doc.setExpression(Text("b"), Text(std::string(512, '[') + std::string(512, ']'))));
  std::string innermost = "a";
  for (int i = 0; i < 510; ++i) innermost += "[0]";
  EXPECT_EQ(doc.valueType(Text(innermost)), kJsonArray);
  // Replacing the innermost array with [] keeps the depth, but [[]] or any write that adds an
  // array inside it would pass 512.
  EXPECT_TRUE(doc.setExpression(Text(innermost), Text("[]")));
  EXPECT_FALSE(doc.setExpression(Text(innermost), Text("[[]]")));
  EXPECT_FALSE(doc.setValue(Text(innermost), Text("[[]]"), true));
  EXPECT_FALSE(doc.appendToArray(Text("[]"), Text(innermost), true));
  EXPECT_FALSE(doc.setArrayItem(0, Text(innermost), Text("[]"), true));
  // A string element adds no level, so appending "leaf" to the innermost array is accepted.
  EXPECT_TRUE(doc.appendToArray(Text("leaf"), Text(innermost)));
  EXPECT_EQ(doc.getText(Text(innermost + "[0]")), Text("leaf"));
  // The deepest document there can be still reads, writes out and loads again.
  const Text whole = doc.toJsonText();
  // The plain read flattens all 511 arrays down to their one string.
  EXPECT_EQ(doc.getText(Text("a")), Text("leaf"));
  JsonDocument again;
  EXPECT_TRUE(again.load(whole));
  EXPECT_EQ(again.toJsonText(), whole);
}

TEST(JsonDocumentRobustness, HugeNumbers) {
  struct Case {
    std::string text;
    bool loads;
    const char* read;
  };
  // Past the range of a double a number becomes an infinity, and below the smallest it becomes 0,
  // with -1e-400 read as "0". This holds even when the exponent itself overflows or the mantissa
  // has 400 digits. Numbers within range are rounded to the nearest double.
  const Case cases[] = {
      // Beyond the range of a double: an infinity, as a script engine reads it.
      {"[1e999]", true, "Infinity"},
      {"[-1e999]", true, "-Infinity"},
      {"[1" + std::string(400, '0') + "]", true, "Infinity"},
      {"[-1" + std::string(400, '0') + ".5e-10]", true, "-Infinity"},
      {"[0." + std::string(400, '0') + "1e800]", true, "Infinity"},
      {"[1e99999999999999999999]", true, "Infinity"},
      {"[1e-99999999999999999999]", true, "0"},
      {"[-1e-400]", true, "0"},
      {"[5e-324]", true, "5e-324"},
      // Within it, long numbers read as the nearest double.
      {"[1" + std::string(299, '0') + "]", true, "1e+299"},
      {"[0." + std::string(300, '0') + "1]", true, "1e-301"},
      {"[1e-400]", true, "0"},
      {"[123456789012345678901234]", true, "1.2345678901234569e+23"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 12));
    JsonDocument doc;
    EXPECT_EQ(doc.load(Text(c.text)), c.loads);
    EXPECT_EQ(doc.getText(Text("[0]")), Text(c.read));
  }
}

}  // namespace
}  // namespace quelvo
