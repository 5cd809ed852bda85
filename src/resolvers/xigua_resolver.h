#pragma once

#include "text/text.h"

namespace quelvo {

// Turns a text that holds a Xigua Video link into a result block without a music line, or
// "解析失败！".
Text xiguaResolver(const Text& input);

}  // namespace quelvo
