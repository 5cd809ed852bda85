#pragma once

// PCRE2, configured as the regular-expression object once ran it, as the reference that our own
// engine is checked against. Linux only: PCRE2 is a test and benchmark dependency, never a
// dependency of the system itself.

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/regex_engine.h"

namespace quelvo::testing {

// What PCRE2 makes of one pattern over one subject, with spans counted in code points like the
// engine's.
struct OracleMatches {
  bool compiled = false;
  RegexMatches matches;
};

class Pcre2Oracle {
 public:
  // ECMAScript-like matching over UTF-8: "\uhhhh" escapes, a back reference to a group that took
  // no part matches the empty text, "$" without multiline matches only at the very end, and "\C"
  // is refused. No PCRE2_UCP: \w, \d, \s and \b stay ASCII. No PCRE2_DOTALL: "." stops at a
  // line break, which is "\r", "\n" or "\r\n".
  // With StartOptimizations::kOff, PCRE2 does not skip start positions by what it has worked out
  // about the pattern (a first or last character it needs, a line start); see findAll.
  enum class StartOptimizations { kOn, kOff };
  Pcre2Oracle(std::u32string_view pattern, CaseRule caseRule, LineRule lineRule,
              StartOptimizations startOptimizations = StartOptimizations::kOn) {
    std::uint32_t options = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_NEVER_BACKSLASH_C |
                            PCRE2_ALT_BSUX | PCRE2_MATCH_UNSET_BACKREF;
    if (caseRule == CaseRule::kIgnoreCase) options |= PCRE2_CASELESS;
    options |= lineRule == LineRule::kMultiline ? PCRE2_MULTILINE : PCRE2_DOLLAR_ENDONLY;
    if (startOptimizations == StartOptimizations::kOff) options |= PCRE2_NO_START_OPTIMIZE;
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(
        pcre2_compile_context_create(nullptr));
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANYCRLF);
    const std::string utf8 = toUtf8(pattern);
    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    code_.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(utf8.data()), utf8.size(), options,
                              &errorCode, &errorOffset, context.get()));
    if (!code_) {
      errorCode_ = errorCode;
      return;
    }
    pcre2_jit_compile(code_.get(), PCRE2_JIT_COMPLETE);
    std::uint32_t groups = 0;
    pcre2_pattern_info(code_.get(), PCRE2_INFO_CAPTURECOUNT, &groups);
    groupCount_ = groups;
    data_.reset(pcre2_match_data_create_from_pattern(code_.get(), nullptr));
    matchContext_.reset(pcre2_match_context_create(nullptr));
    pcre2_set_match_limit(matchContext_.get(), 1'000'000);
    pcre2_set_depth_limit(matchContext_.get(), 100'000);
  }

  bool compiled() const { return code_ != nullptr; }
  // Whether PCRE2 refused the pattern only because its compiled form would be too large.
  bool refusedAsTooLarge() const { return errorCode_ == PCRE2_ERROR_PATTERN_TOO_LARGE; }

  // Left to right without overlap; after an empty match the next search starts one character
  // further on. A search that reaches a limit ends the matches and sets gaveUp. The compiled
  // machine code (what the object used) and the interpreter differ in one known case: a repeated
  // back reference to a group that took no part never matches in machine code, although it
  // should match the empty text as the interpreter does. The interpreter is the reference.
  // The start optimizations have a fault of their own: a pattern that begins with a lookahead for
  // the character it also needs last, such as "(?=a)\\D*a", is not tried where that character
  // occurs only once.
  enum class Runner { kInterpreter, kMachineCode };
  OracleMatches findAll(std::u32string_view subject, MatchScope scope,
                        Runner runner = Runner::kInterpreter) const {
    const std::uint32_t matchOptions = runner == Runner::kInterpreter ? PCRE2_NO_JIT : 0;
    OracleMatches result;
    result.compiled = compiled();
    if (!compiled()) return result;
    result.matches.groupCount = groupCount_;
    const std::string utf8 = toUtf8(subject);
    // The code-point index of every UTF-8 character boundary.
    std::vector<std::size_t> index(utf8.size() + 1, subject.size());
    for (std::size_t u = 0, k = 0; k < subject.size(); ++k) {
      index[u] = k;
      u += toUtf8(subject.substr(k, 1)).size();
    }
    const auto* bytes = reinterpret_cast<PCRE2_SPTR>(utf8.data());
    std::size_t start = 0;
    while (start <= utf8.size()) {
      int rc = pcre2_match(code_.get(), bytes, utf8.size(), start, matchOptions, data_.get(),
                           matchContext_.get());
      if (rc == PCRE2_ERROR_JIT_STACKLIMIT) {
        rc = pcre2_match(code_.get(), bytes, utf8.size(), start, PCRE2_NO_JIT, data_.get(),
                         matchContext_.get());
      }
      if (rc < 0) {
        if (rc != PCRE2_ERROR_NOMATCH) result.matches.gaveUp = true;
        break;
      }
      const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data_.get());
      for (std::size_t g = 0; g <= groupCount_; ++g) {
        RegexSpan span;
        if (ovector[2 * g] != PCRE2_UNSET) {
          span.begin = index[ovector[2 * g]];
          span.end = index[ovector[2 * g + 1]];
        }
        result.matches.spans.push_back(span);
      }
      if (scope == MatchScope::kFirstMatch) break;
      const std::size_t begin = ovector[0];
      const std::size_t end = ovector[1];
      std::size_t next = end;
      if (end <= begin || end <= start) {
        if (end >= utf8.size()) break;
        next = end + utf8Length(static_cast<unsigned char>(utf8[end]));
      }
      if (next <= start) break;
      start = next;
    }
    return result;
  }

  static std::string toUtf8(std::u32string_view text) {
    std::string out;
    for (char32_t c : text) {
      if (c < 0x80) {
        out += static_cast<char>(c);
      } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
      }
    }
    return out;
  }

 private:
  struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
  };
  struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
  };
  struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
  };
  struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
  };

  static std::size_t utf8Length(unsigned char lead) {
    if (lead < 0x80) return 1;
    if (lead < 0xE0) return 2;
    if (lead < 0xF0) return 3;
    return 4;
  }

  std::unique_ptr<pcre2_code, CodeDeleter> code_;
  std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
  std::unique_ptr<pcre2_match_context, MatchContextDeleter> matchContext_;
  std::size_t groupCount_ = 0;
  int errorCode_ = 0;
};

}  // namespace quelvo::testing
