#pragma once

#include "text/text.h"

namespace quelvo {

// Turns a share address on the short-link host into a result block, or "解析失败".
Text DouyinShareResolver(const Text& shareAddress);

}  // namespace quelvo
