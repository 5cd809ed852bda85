#pragma once

// Composing request header texts. A header text is a sequence of lines "Name: value" separated by
// CR LF, with no CR LF after the last line; lines without a colon carry no header.

#include "http/request_options.h"
#include "text/text.h"

namespace quelvo {

// The verb of a method index: GET, POST, HEAD, PUT, OPTIONS, DELETE, TRACE, CONNECT. An index
// outside 0 to 7 is GET.
[[nodiscard]] int normaliseMethod(int method);
[[nodiscard]] Text methodVerb(int method);
[[nodiscard]] Text methodVerb(HttpMethod method);

// Drops the lines without a colon and capitalises each header name word by word ("user-agent"
// becomes "User-Agent"); everything from the colon on stays as it is.
Text normaliseHeaderText(const Text& headerText);

// The trimmed name before, and the trimmed value after, the first colon of a line; empty for a
// line without a colon.
Text headerName(const Text& line);
Text headerValue(const Text& line);

// Appends, after CR LF each, the default lines whose names the text lacks: Accept, Referer (the
// url), Accept-Language, with withUserAgent a User-Agent, and for POST a Content-Type.
Text completeDefaultHeaders(const Text& headerText, const Text& url, int method,
                            bool withUserAgent);

}  // namespace quelvo
