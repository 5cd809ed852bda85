#include <iconv.h>

#include <cerrno>
#include <cstddef>
#include <memory>
#include <type_traits>

#include "platform/codepage.h"
#include "platform/codepage_rules.h"

namespace quelvo::platform {
namespace {

struct IconvCloser {
  void operator()(void* handle) const { iconv_close(static_cast<iconv_t>(handle)); }
};
using IconvHandle = std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvCloser>;

IconvHandle openIconv(const char* to, const char* from) {
  iconv_t handle = iconv_open(to, from);
  if (handle == reinterpret_cast<iconv_t>(-1)) return nullptr;
  return IconvHandle(handle);
}

constexpr const char* kUtf16 = "UTF-16LE";
constexpr const char* kGbk = "CP936";
constexpr const char* kUtf8 = "UTF-8";

using codepage_rules::invalidGbkLength;
using codepage_rules::invalidUtf16Length;
using codepage_rules::invalidUtf8Length;

using InvalidLength = std::size_t (*)(const unsigned char*, std::size_t);

std::size_t oneByte(const unsigned char*, std::size_t) { return 1; }

// Runs iconv over the whole input. Where iconv stops at a sequence it cannot convert (EILSEQ) or
// at an incomplete one at the end (EINVAL), the piece that invalidLength names is replaced by the
// target's replacement and conversion goes on after it; every such step consumes at least one
// byte, so bad input cannot make the loop run forever.
std::string convert(iconv_t handle, std::string_view input, InvalidLength invalidLength,
                    std::string_view replacement) {
  std::string out;
  out.reserve(input.size() * 2 + 16);
  char buffer[8192];
  char* in = const_cast<char*>(input.data());
  std::size_t inLeft = input.size();
  while (true) {
    char* outPtr = buffer;
    std::size_t outLeft = sizeof buffer;
    std::size_t result = iconv(handle, &in, &inLeft, &outPtr, &outLeft);
    int error = errno;
    out.append(buffer, static_cast<std::size_t>(outPtr - buffer));
    if (result != static_cast<std::size_t>(-1)) break;  // All input converted.
    if (error == E2BIG) continue;
    if (inLeft == 0) break;
    std::size_t skip = (error == EILSEQ || error == EINVAL)
                           ? invalidLength(reinterpret_cast<unsigned char*>(in), inLeft)
                           : inLeft;
    if (skip == 0 || skip > inLeft) skip = 1;
    out += replacement;
    in += skip;
    inLeft -= skip;
    iconv(handle, nullptr, nullptr, nullptr, nullptr);
    if (inLeft == 0) break;
  }
  return out;
}

std::u16string fromUtf16Le(std::string_view bytes) {
  std::u16string units(bytes.size() / 2, u'\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    units[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                     (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return units;
}

std::string toUtf16Le(std::u16string_view units) {
  std::string bytes(units.size() * 2, '\0');
  for (std::size_t i = 0; i < units.size(); ++i) {
    bytes[2 * i] = static_cast<char>(units[i] & 0xFF);
    bytes[2 * i + 1] = static_cast<char>(units[i] >> 8);
  }
  return bytes;
}

constexpr std::string_view kReplacementUtf16{"\xFD\xFF", 2};
constexpr std::string_view kReplacementUtf8{"\xEF\xBF\xBD", 3};

std::u16string toUtf16(const char* from, std::string_view input, InvalidLength invalidLength) {
  if (input.empty()) return {};
  IconvHandle handle = openIconv(kUtf16, from);
  if (!handle) return std::u16string(input.size(), u'\uFFFD');
  return fromUtf16Le(convert(handle.get(), input, invalidLength, kReplacementUtf16));
}

std::string fromUtf16(const char* to, std::u16string_view input, std::string_view replacement) {
  if (input.empty()) return {};
  IconvHandle handle = openIconv(to, kUtf16);
  if (!handle) return std::string(input.size(), '?');
  return convert(handle.get(), toUtf16Le(input), invalidUtf16Length, replacement);
}

}  // namespace

std::u16string decodeUtf8(std::string_view utf8) { return toUtf16(kUtf8, utf8, invalidUtf8Length); }

std::string encodeUtf8(std::u16string_view utf16) {
  return fromUtf16(kUtf8, utf16, kReplacementUtf8);
}

// A byte that the converter refuses is one U+FFFD and conversion goes on with the next byte, so
// that an ASCII byte after a stray lead byte survives. How many bytes make one GBK character is
// the text layer's rule; it hands this conversion whole characters.
std::u16string decodeGbk(std::string_view gbk) { return toUtf16(kGbk, gbk, invalidGbkLength); }

// Code page 936 holds no character beyond the Basic Multilingual Plane, and iconv drops some of
// them (the tag characters U+E0000 to U+E007F) without reporting an error: each surrogate pair
// becomes U+FFFD before the conversion, which then writes "?" for it like for any other
// character it lacks.
std::string encodeGbk(std::u16string_view utf16) {
  std::u16string units;
  units.reserve(utf16.size());
  for (std::size_t i = 0; i < utf16.size(); ++i) {
    const char16_t unit = utf16[i];
    if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < utf16.size() && utf16[i + 1] >= 0xDC00 &&
        utf16[i + 1] <= 0xDFFF) {
      units += u'\uFFFD';
      ++i;
    } else {
      units += unit;
    }
  }
  return fromUtf16(kGbk, units, "?");
}

std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes) {
  std::string name(charset);
  IconvHandle handle = openIconv(kUtf16, name.c_str());
  if (!handle) return std::nullopt;
  if (bytes.empty()) return std::u16string();
  return fromUtf16Le(convert(handle.get(), bytes, oneByte, kReplacementUtf16));
}

}  // namespace quelvo::platform
