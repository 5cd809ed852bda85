/*
 * Resolves a Xigua Video link. A nineteen-digit id beginning with 6, found anywhere in the input,
 * serves as both group id and item id of an article-information request. The title and the play
 * information are read from the JSON answer. The play information is itself JSON, so it is loaded
 * over the answer, and every read of the answer has to happen before that load.
 */
#include "resolvers/xigua_resolver.h"

#include <string>

#include "download/result_block.h"
#include "http/request_object_fetch.h"
#include "resolvers/service_hosts.h"
#include "script/json_document.h"
#include "script/regex_object.h"
#include "text/base64.h"
#include "text/encoding.h"
#include "text/find.h"
#include "text/literals.h"
#include "text/replace.h"

namespace quelvo {
namespace {

constexpr std::string_view kQueryTail =
    "&aggr_type=2&context=1&hot_push=0&flags=64&from_category=pgc&article_page=1"
    "&play_param=codec_type%3A1%2Ccdn_type%3A1%2Cenable_dash%3A1&aid=32";

Text articleInformationAddress(const Text& groupId) {
  return Text("http://") + hosts::kXiguaArticleInfo + "/video/app/article/information/v23/" +
         "?group_id=" + groupId + "&item_id=" + groupId + kQueryTail;
}

}  // namespace

Text XiguaResolver(HttpClient& client, const Text& input) {
  RegexObject regex;
  JsonDocument document;
  regex.execute(Text("6[0-9]{18}"), input);
  const Text groupId = regex.matchText(1);
  if (groupId.empty()) return kXiguaFailure;

  document.load(utf8ToText(
      RequestObjectFetch(client, articleInformationAddress(groupId), Text(kXiguaRequestHeaders))));
  const Text content = document.getText(Text("data.content"));
  // The title is whatever follows the last "<p>" of the content, with each "</p>" removed.
  const Text title = replaceText(textAfterLast(content, Text("<p>")), Text("</p>"), Text(), 1,
                                 kAllOccurrences, /*caseSensitive=*/true);
  const Text info = document.getText(Text("data['video_play_info']"));
  if (info.empty()) return kXiguaFailure;

  // The play information is itself JSON, carried as a string; from here on the document holds
  // it instead of the answer.
  document.load(info);
  Text mainUrl;
  // Tries video_4 first and stops at the first non-empty main_url.
  for (char n = '4'; n >= '1' && mainUrl.empty(); --n) {
    mainUrl = document.getText(Text(std::string("['video_list']['video_") + n + "']['main_url']"));
  }
  if (mainUrl.empty()) return kXiguaFailure;
  // main_url holds base64 text, and its decoded bytes are the video address.
  const Text videoAddress = bytesToText(base64Decode(mainUrl));
  return makeXiguaResultBlock(title, videoAddress);
}

}  // namespace quelvo
