/*
 * Drives ClipboardChangeFilter through timed clipboard contents and checks which ones count as
 * copies. New content from a new owner counts, even the same text twice. An owner going away does
 * not count, and neither does the same content taken over shortly after that.
 */
#include "app/clipboard_change_filter.h"

#include <gtest/gtest.h>

namespace quelvo {
namespace {

using Content = ClipboardChangeFilter::Content;
using std::chrono::milliseconds;

const Content kNoOwner{false, false, Text()};
Content text(const char* t) { return {true, true, Text(t)}; }
const Content kPicture{true, false, Text()};

TEST(ClipboardChangeFilterTest, TellsCopiesFromOwnerChanges) {
  struct Step {
    int atMs;
    Content content;
    bool copy;
  };
  struct Case {
    const char* name;
    Content atStart;
    std::vector<Step> steps;
  };
  // The steps of a case run in order on one filter, so each answer depends on the earlier steps.
  // In the take-over case, "a" at 600 ms follows the owner loss at 500 ms and is not a copy, yet
  // "a" again at 700 ms is one.
  const Case cases[] = {
      {"each copy counts, the same text twice as well",
       kNoOwner,
       {{0, text("a"), true}, {100, text("a"), true}, {200, text("b"), true}}},
      {"a picture is a copy without text", kNoOwner, {{0, kPicture, true}, {10, kPicture, true}}},
      {"the owner going away is not a copy",
       kNoOwner,
       {{0, text("a"), true}, {50, kNoOwner, false}}},
      {"a manager taking the same text over right after is not a copy",
       kNoOwner,
       {{0, text("a"), true},
        {500, kNoOwner, false},
        {600, text("a"), false},
        {700, text("a"), true}}},
      {"a manager taking over the content at the start",
       text("a"),
       {{0, kNoOwner, false}, {100, text("a"), false}}},
      {"another text after an owner loss is a copy",
       kNoOwner,
       {{0, text("a"), true}, {10, kNoOwner, false}, {20, text("b"), true}}},
      {"the same text long after an owner loss is a copy",
       kNoOwner,
       {{0, text("a"), true}, {10, kNoOwner, false}, {2100, text("a"), true}}},
      {"a picture taken over after an owner loss",
       kNoOwner,
       {{0, kPicture, true}, {10, kNoOwner, false}, {20, kPicture, false}}},
      {"a text after a picture's owner loss is a copy",
       kNoOwner,
       {{0, kPicture, true}, {10, kNoOwner, false}, {20, text(""), true}}},
      {"an owner loss before anything was seen",
       kNoOwner,
       {{0, kNoOwner, false}, {10, text("a"), true}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ClipboardChangeFilter filter;
    // restart gives the content the filter takes as already present, as in the case that starts
    // with text "a".
    filter.restart(c.atStart);
    // Step times are offsets from one hour past the clock's zero, so even the step at 0 ms is not
    // the default time point.
    const auto start = ClipboardChangeFilter::Clock::time_point{} + std::chrono::hours(1);
    for (const Step& step : c.steps) {
      SCOPED_TRACE(step.atMs);
      EXPECT_EQ(filter.isCopy(step.content, start + milliseconds(step.atMs)), step.copy);
    }
  }
}

}  // namespace
}  // namespace quelvo
