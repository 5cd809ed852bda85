/*
 * When no zero byte is found, find gives npos and substr keeps every byte.
 */
#include "text/text.h"

namespace quelvo {

Text bytesToText(const Bytes& bytes) {
  std::string_view view = bytes.view();
  return Text(view.substr(0, view.find('\0')));
}

}  // namespace quelvo
