#include "platform/codepage.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <string>

#include "platform/codepage_rules.h"
#include "platform/wire_text.h"

// Every conversion names its code page: never CP_ACP, whose meaning changes with the user's
// locale. The Windows conversions are only handed input that is already known to be well formed
// in its encoding; what counts as one ill-formed piece, and what replaces it, is decided here by
// the rules that the iconv implementation follows too, because the Windows versions disagree
// among themselves about it (older ones drop bad bytes, newer ones replace them in other units).

namespace quelvo::platform {
namespace {

constexpr UINT kGbk = 936;
constexpr UINT kGb18030 = 54936;
constexpr UINT kAscii = 20127;
constexpr char16_t kReplacement = u'\uFFFD';

// The conversions count in int; longer runs are converted in pieces of at most this many units,
// each cut at a character boundary.
constexpr std::size_t kMaxRun = std::size_t{1} << 24;

const unsigned char* bytesOf(std::string_view text) {
  return reinterpret_cast<const unsigned char*>(text.data());
}

// Appends the UTF-16 of bytes that are well formed in the code page. False, with nothing
// appended, when the code page rejects them.
bool appendDecoded(UINT codePage, DWORD flags, std::string_view bytes, std::u16string& out) {
  if (bytes.empty()) return true;
  const int size = static_cast<int>(bytes.size());
  const int units = MultiByteToWideChar(codePage, flags, bytes.data(), size, nullptr, 0);
  if (units <= 0) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(units));
  const int written = MultiByteToWideChar(codePage, flags, bytes.data(), size,
                                          reinterpret_cast<wchar_t*>(out.data() + at), units);
  if (written <= 0) {
    out.resize(at);
    return false;
  }
  out.resize(at + static_cast<std::size_t>(written));
  return true;
}

// Appends the bytes of UTF-16 without surrogates. False, with nothing appended, when the code
// page cannot hold one of the characters exactly (best-fit substitutes are not accepted).
bool appendEncoded(UINT codePage, std::u16string_view units, std::string& out) {
  if (units.empty()) return true;
  const auto* wide = reinterpret_cast<const wchar_t*>(units.data());
  const int size = static_cast<int>(units.size());
  // The UTF-8 conversion takes neither a default character nor the best-fit switch.
  const bool utf8 = codePage == CP_UTF8;
  const DWORD flags = utf8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* usedDefaultOut = utf8 ? nullptr : &usedDefault;
  const int bytes =
      WideCharToMultiByte(codePage, flags, wide, size, nullptr, 0, nullptr, usedDefaultOut);
  if (bytes <= 0 || usedDefault) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(bytes));
  const int written = WideCharToMultiByte(codePage, flags, wide, size, out.data() + at, bytes,
                                          nullptr, usedDefaultOut);
  if (written <= 0 || usedDefault) {
    out.resize(at);
    return false;
  }
  out.resize(at + static_cast<std::size_t>(written));
  return true;
}

// How many U+FFFD stand for one ill-formed piece: one for the piece, as the conversions of
// codepage.h give, or one per byte, as iconv gives when a page's charset is decoded (a GBK pair
// without a character is then one bad byte, and the byte after it starts afresh).
enum class Replace { kOnePerPiece, kOnePerByte };

void appendReplacements(std::size_t pieceLength, Replace replace, std::u16string& out) {
  out.append(replace == Replace::kOnePerPiece ? 1 : pieceLength, kReplacement);
}

std::u16string decodeUtf8With(std::string_view utf8, Replace replace) {
  std::u16string out;
  out.reserve(utf8.size());
  const unsigned char* p = bytesOf(utf8);
  const std::size_t n = utf8.size();
  std::size_t runStart = 0;
  std::size_t i = 0;
  auto flush = [&] {
    // Well formed by construction, so the conversion cannot refuse it.
    appendDecoded(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.substr(runStart, i - runStart), out);
  };
  while (i < n) {
    if (i - runStart >= kMaxRun) {
      flush();
      runStart = i;
    }
    if (const std::size_t length = codepage_rules::wellFormedUtf8Length(p + i, n - i)) {
      i += length;
      continue;
    }
    flush();
    const std::size_t bad = codepage_rules::invalidUtf8Length(p + i, n - i);
    appendReplacements(bad, replace, out);
    i += bad;
    runStart = i;
  }
  flush();
  return out;
}

bool isPrivateUse(char16_t unit) { return unit >= 0xE000 && unit <= 0xF8FF; }

// Windows reads the user-defined areas of code page 936, and its other pairs without a
// character, as characters of the Private Use Area; the iconv table, and so this system, takes
// them for bytes without a character, and the Private Use Area for characters that GBK lacks.
bool appendGbkDecoded(std::string_view bytes, std::u16string& out) {
  const std::size_t at = out.size();
  if (!appendDecoded(kGbk, MB_ERR_INVALID_CHARS, bytes, out)) return false;
  if (std::none_of(out.begin() + static_cast<std::ptrdiff_t>(at), out.end(), isPrivateUse)) {
    return true;
  }
  out.resize(at);
  return false;
}

// The length of the GBK character at p as far as its bytes go (an ASCII byte, the single byte
// 0x80, or a lead byte and a trail byte), or 0 for a byte that begins none.
std::size_t gbkLength(const unsigned char* p, std::size_t n) {
  if (p[0] <= 0x80) return 1;
  if (n >= 2 && codepage_rules::isGbkLead(p[0]) && codepage_rules::isGbkTrail(p[1])) return 2;
  return 0;
}

// Decodes GBK in pieces of whole characters, one call each. A piece that holds a pair without a
// character is taken again one character at a time, and the pair becomes U+FFFD; when each bad
// byte counts, only its lead byte does, and the next piece starts from the byte after it, which
// may begin a character of its own. Pieces start small and grow while they convert whole, so that
// text with many bad pairs is not converted over and over, nor clean text in many small calls.
std::u16string decodeGbkWith(std::string_view gbk, Replace replace) {
  constexpr std::size_t kFirstPiece = 256;
  std::u16string out;
  out.reserve(gbk.size());
  const unsigned char* p = bytesOf(gbk);
  const std::size_t n = gbk.size();
  std::size_t pieceLimit = kFirstPiece;
  std::size_t i = 0;
  while (i < n) {
    std::size_t end = i;
    while (end < n && end - i < pieceLimit) {
      const std::size_t length = gbkLength(p + end, n - end);
      if (length == 0) break;
      end += length;
    }
    if (end == i) {
      // 0xFF, or a lead byte without its trail byte.
      out.push_back(kReplacement);
      ++i;
      continue;
    }
    if (appendGbkDecoded(gbk.substr(i, end - i), out)) {
      i = end;
      pieceLimit = std::min(pieceLimit * 2, kMaxRun);
      continue;
    }
    pieceLimit = kFirstPiece;
    while (i < end) {
      const std::size_t length = gbkLength(p + i, n - i);
      if (appendGbkDecoded(gbk.substr(i, length), out)) {
        i += length;
        continue;
      }
      out.push_back(kReplacement);
      if (replace == Replace::kOnePerByte) {
        ++i;
        break;
      }
      i += length;
    }
  }
  return out;
}

bool isHighSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool isLowSurrogate(char16_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Encodes UTF-16 into the code page. Characters outside the Basic Multilingual Plane and lone
// surrogates are each one character that GBK cannot hold, so one unknown; so is each character
// that the code page has no exact byte form for, and for GBK each of the Private Use Area.
std::string encodeWith(UINT codePage, std::u16string_view utf16, std::string_view unknown) {
  std::string out;
  out.reserve(utf16.size() * 2);
  const std::size_t n = utf16.size();
  std::size_t runStart = 0;
  std::size_t i = 0;
  auto flush = [&] {
    const std::u16string_view run = utf16.substr(runStart, i - runStart);
    if (appendEncoded(codePage, run, out)) return;
    for (const char16_t unit : run) {
      if (!appendEncoded(codePage, std::u16string_view(&unit, 1), out)) out += unknown;
    }
  };
  while (i < n) {
    if (i - runStart >= kMaxRun) {
      flush();
      runStart = i;
    }
    const char16_t unit = utf16[i];
    if (codePage == kGbk && isPrivateUse(unit)) {
      flush();
      out += unknown;
      runStart = ++i;
      continue;
    }
    if (!isHighSurrogate(unit) && !isLowSurrogate(unit)) {
      ++i;
      continue;
    }
    flush();
    const bool pair = isHighSurrogate(unit) && i + 1 < n && isLowSurrogate(utf16[i + 1]);
    if (pair && codePage == CP_UTF8) {
      appendEncoded(CP_UTF8, utf16.substr(i, 2), out);
    } else {
      out += unknown;
    }
    i += pair ? 2 : 1;
    runStart = i;
  }
  flush();
  return out;
}

constexpr std::string_view kReplacementUtf8{"\xEF\xBF\xBD", 3};

// A byte per character below 0x80; every other byte is not ASCII.
std::u16string decodeAscii(std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  for (const unsigned char byte : bytes) {
    out.push_back(byte < 0x80 ? static_cast<char16_t>(byte) : kReplacement);
  }
  return out;
}

// Code pages by the names that pages declare (and the other names that iconv takes for them).
struct NamedCodePage {
  std::string_view name;
  UINT codePage;
};
constexpr std::array kNamedCodePages{
    NamedCodePage{"utf-8", CP_UTF8},     NamedCodePage{"utf8", CP_UTF8},
    NamedCodePage{"gbk", kGbk},          NamedCodePage{"gb2312", kGbk},
    NamedCodePage{"cp936", kGbk},        NamedCodePage{"ms936", kGbk},
    NamedCodePage{"windows-936", kGbk},  NamedCodePage{"x-gbk", kGbk},
    NamedCodePage{"euc-cn", kGbk},       NamedCodePage{"gb18030", kGb18030},
    NamedCodePage{"big5", 950},          NamedCodePage{"cp950", 950},
    NamedCodePage{"shift_jis", 932},     NamedCodePage{"shift-jis", 932},
    NamedCodePage{"sjis", 932},          NamedCodePage{"ms_kanji", 932},
    NamedCodePage{"cp932", 932},         NamedCodePage{"windows-31j", 932},
    NamedCodePage{"euc-jp", 20932},      NamedCodePage{"euc-kr", 949},
    NamedCodePage{"cp949", 949},         NamedCodePage{"ks_c_5601-1987", 949},
    NamedCodePage{"iso-8859-1", 28591},  NamedCodePage{"iso8859-1", 28591},
    NamedCodePage{"latin1", 28591},      NamedCodePage{"iso-8859-2", 28592},
    NamedCodePage{"iso-8859-5", 28595},  NamedCodePage{"iso-8859-7", 28597},
    NamedCodePage{"iso-8859-9", 28599},  NamedCodePage{"iso-8859-15", 28605},
    NamedCodePage{"koi8-r", 20866},      NamedCodePage{"koi8-u", 21866},
    NamedCodePage{"windows-874", 874},   NamedCodePage{"windows-1250", 1250},
    NamedCodePage{"windows-1251", 1251}, NamedCodePage{"windows-1252", 1252},
    NamedCodePage{"windows-1253", 1253}, NamedCodePage{"windows-1254", 1254},
    NamedCodePage{"windows-1255", 1255}, NamedCodePage{"windows-1256", 1256},
    NamedCodePage{"windows-1257", 1257}, NamedCodePage{"windows-1258", 1258},
    NamedCodePage{"cp1250", 1250},       NamedCodePage{"cp1251", 1251},
    NamedCodePage{"cp1252", 1252},
};

UINT codePageNamed(std::string_view charset) {
  if (equalsNoCase(charset, "us-ascii") || equalsNoCase(charset, "ascii")) return kAscii;
  const auto* found =
      std::find_if(kNamedCodePages.begin(), kNamedCodePages.end(),
                   [&](const NamedCodePage& page) { return equalsNoCase(charset, page.name); });
  return found == kNamedCodePages.end() ? 0 : found->codePage;
}

// How many bytes the character at p takes in a code page of up to two bytes a character, or in
// GB18030, whose four-byte characters have a digit for their second byte.
std::size_t characterLength(UINT codePage, const unsigned char* p, std::size_t n) {
  std::size_t length = 1;
  if (p[0] >= 0x80) {
    if (codePage == kGb18030) {
      length = p[0] >= 0x81 && p[0] <= 0xFE ? (n >= 2 && p[1] >= 0x30 && p[1] <= 0x39 ? 4 : 2) : 1;
    } else if (IsDBCSLeadByteEx(codePage, p[0])) {
      length = 2;
    }
  }
  return std::min(length, n);
}

// Decodes a page in another code page. Most pages convert in one call. Otherwise the page is
// taken one character at a time and, as iconv does, a byte that begins no character becomes
// U+FFFD and the next byte starts afresh.
std::u16string decodeCodePage(UINT codePage, std::string_view bytes) {
  std::u16string out;
  out.reserve(bytes.size());
  if (bytes.size() <= kMaxRun && appendDecoded(codePage, MB_ERR_INVALID_CHARS, bytes, out)) {
    return out;
  }
  const unsigned char* p = bytesOf(bytes);
  for (std::size_t i = 0; i < bytes.size();) {
    const std::size_t length = characterLength(codePage, p + i, bytes.size() - i);
    if (appendDecoded(codePage, MB_ERR_INVALID_CHARS, bytes.substr(i, length), out)) {
      i += length;
    } else {
      out.push_back(kReplacement);
      ++i;
    }
  }
  return out;
}

}  // namespace

std::u16string decodeUtf8(std::string_view utf8) {
  return decodeUtf8With(utf8, Replace::kOnePerPiece);
}

std::string encodeUtf8(std::u16string_view utf16) {
  return encodeWith(CP_UTF8, utf16, kReplacementUtf8);
}

std::u16string decodeGbk(std::string_view gbk) { return decodeGbkWith(gbk, Replace::kOnePerPiece); }

std::string encodeGbk(std::u16string_view utf16) { return encodeWith(kGbk, utf16, "?"); }

std::optional<std::u16string> decodeCharset(std::string_view charset, std::string_view bytes) {
  const UINT codePage = codePageNamed(charset);
  if (codePage == 0) return std::nullopt;
  // Every byte of a piece that is not valid becomes one U+FFFD, as iconv's decoding of a page.
  if (codePage == CP_UTF8) return decodeUtf8With(bytes, Replace::kOnePerByte);
  if (codePage == kGbk) return decodeGbkWith(bytes, Replace::kOnePerByte);
  if (codePage == kAscii) return decodeAscii(bytes);
  if (codePage == kGb18030 && !IsValidCodePage(kGb18030)) {
    // Some Windows-like systems lack GB18030; its one- and two-byte characters are GBK's.
    return decodeGbkWith(bytes, Replace::kOnePerByte);
  }
  if (!IsValidCodePage(codePage)) return std::nullopt;
  return decodeCodePage(codePage, bytes);
}

}  // namespace quelvo::platform
