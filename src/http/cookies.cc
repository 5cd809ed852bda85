/*
 * Keeps cookies as one "name=value; name=value" text: collectSetCookies gathers the first part of
 * each Set-Cookie header line into such a text, and mergeCookieText folds received cookies into
 * the sent ones, dropping deleted and repeated items, comparing items by cookieName.
 */
#include "http/cookies.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "text/find.h"
#include "text/replace.h"
#include "text/split.h"
#include "text/trim.h"

namespace quelvo {
namespace {

const Text kSeparator("; ");

}  // namespace

Text cookieName(const Text& item) {
  const Position equals = findText(item, Text("="));
  if (equals == kNotFound) return trimSpaces(item);
  // Positions count from 1 here, so for "sid=42" equals is 4 and the name is "sid".
  return trimSpaces(Text(item.view().substr(0, static_cast<std::size_t>(equals - 1))));
}

CookieText collectSetCookies(const Text& responseHeaders) {
  const Text setCookie("Set-Cookie:");
  Text result;
  for (const Text& line : splitText(responseHeaders, Text("\r\n"))) {
    const Position nameEnd = findText(line, Text(": "));
    if (nameEnd == kNotFound) continue;
    // The header name is compared with its case, so "set-cookie" lines are skipped.
    if (line.view().substr(0, static_cast<std::size_t>(nameEnd - 1)) != "Set-Cookie") continue;
    Text part;
    if (findText(line, Text(";")) != kNotFound) {
      part = textBetween(line, setCookie, Text(";"));
    } else {
      part = replaceText(line, setCookie, Text(), 1, kAllOccurrences, CaseRule::kIgnoreCase);
    }
    result += trimSpaces(part) + kSeparator;
  }
  if (!result.empty()) result = Text(result.view().substr(0, result.size() - kSeparator.size()));
  return result;
}

CookieText mergeCookieText(CookieText& sent, const CookieText& received) {
  auto prepare = [](const Text& cookies) {
    Text trimmed = trimSpaces(cookies);
    // The space lets a trailing ";" split off like the others instead of staying on the last item.
    if (trimmed.view().ends_with(';')) trimmed += " ";
    return splitText(trimmed, kSeparator);
  };
  // The names and items seen are kept in sets, so that a response with thousands of cookies
  // merges in linear time.
  std::vector<Text> working = prepare(received);
  std::unordered_set<std::string> names;
  for (const Text& item : working) names.insert(cookieName(item).str());
  for (const Text& item : prepare(sent)) {
    // A sent item is kept only when no received item has its name, so received values win.
    if (names.insert(cookieName(item).str()).second) working.push_back(item);
  }
  // Run after the merge, so a received "name=deleted" also removes the sent cookie it displaced.
  std::erase_if(working, [](const Text& item) { return item.view().ends_with("=deleted"); });

  // Joining and splitting again, as the items may themselves hold "; ".
  const std::vector<Text> items = splitText(joinTexts(working, kSeparator), kSeparator);
  std::unordered_set<std::string_view> seen;
  std::vector<Text> unique;
  for (const Text& item : items) {
    if (seen.insert(item.view()).second) unique.push_back(item);
  }
  sent = joinTexts(unique, kSeparator);
  return sent;
}

}  // namespace quelvo
