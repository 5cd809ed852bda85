#include "text/base64.h"

#include <array>

#include "platform/wire_text.h"
#include "text/literals.h"
#include "text/replace.h"

namespace quelvo {
namespace {

constexpr std::string_view kAlphabet = platform::kBase64Alphabet;

constexpr std::array<signed char, 256> makeIndex() {
  std::array<signed char, 256> index{};
  for (auto& value : index) value = -1;
  for (std::size_t i = 0; i < kAlphabet.size(); ++i) {
    index[static_cast<unsigned char>(kAlphabet[i])] = static_cast<signed char>(i);
  }
  return index;
}
constexpr std::array<signed char, 256> kIndex = makeIndex();

}  // namespace

Bytes base64Decode(Text& text, bool stripZeros) {
  text =
      replacePairs(text, {{Text(" "), Text()}, {kIdeographicSpace, Text()}, {Text("\r\n"), Text()}},
                   kAllOccurrences, 1, CaseRule::kMatchCase);
  const std::string_view input = text.view();
  std::string decoded;
  decoded.reserve(input.size() / 4 * 3 + 3);
  std::size_t cut = 0;  // Bytes the last group cannot vouch for.
  for (std::size_t group = 0; group < input.size(); group += 4) {
    unsigned value[4] = {0, 0, 0, 0};
    cut = 0;
    for (std::size_t k = 0; k < 4; ++k) {
      if (group + k >= input.size()) break;  // Past the end: the value stays 0.
      const signed char index = kIndex[static_cast<unsigned char>(input[group + k])];
      if (index < 0) {
        // A byte outside the alphabet, padding above all, ends the group here. A group that ends
        // at its first position contributes nothing rather than eating into the group before.
        cut = 4 - k;
        if (cut > 3) cut = 3;
        break;
      }
      value[k] = static_cast<unsigned>(index);
    }
    decoded.push_back(static_cast<char>(((value[0] << 2) | (value[1] >> 4)) & 0xFF));
    decoded.push_back(static_cast<char>(((value[1] << 4) | (value[2] >> 2)) & 0xFF));
    decoded.push_back(static_cast<char>(((value[2] << 6) | value[3]) & 0xFF));
  }
  decoded.resize(decoded.size() - cut);
  Bytes out(std::move(decoded));
  return stripZeros ? stripTrailingZeroBytes(out) : out;
}

Bytes stripTrailingZeroBytes(const Bytes& bytes) {
  std::string_view view = bytes.view();
  while (!view.empty() && view.back() == '\0') view.remove_suffix(1);
  return Bytes(view);
}

Text base64Encode(std::string_view bytes) { return Text(platform::base64Encoded(bytes)); }

}  // namespace quelvo
