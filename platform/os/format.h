// printf-style formatting into std::string, independent of the process locale,
// so format strings stay exactly as the log and file texts are written.
#pragma once

#include <cstdarg>
#include <string>

namespace pv {

std::string StrFormat(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
std::string StrFormatV(const char* fmt, va_list args);

// Locale-independent number parsing ("C" rules); returns the fallback when
// the text holds no number.
double ParseDouble(const std::string& text, double fallback = 0.0);
long ParseLong(const std::string& text, long fallback = 0);
// ParseLong saturated to the int range.
int ParseInt(const std::string& text, int fallback = 0);

}  // namespace pv
