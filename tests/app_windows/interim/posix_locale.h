#pragma once

// Until the Windows build of the core lands: the POSIX locale calls that the number reading uses,
// mapped onto the C runtime's own. Forced into that one file by the window tests' build.

#include <locale.h>
#include <stdlib.h>

typedef _locale_t locale_t;
#define LC_ALL_MASK LC_ALL
inline locale_t newlocale(int, const char* name, locale_t) { return _create_locale(LC_ALL, name); }
inline void freelocale(locale_t locale) { _free_locale(locale); }
inline double strtod_l(const char* text, char** end, locale_t locale) {
  return _strtod_l(text, end, locale);
}
