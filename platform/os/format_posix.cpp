/*
 * Formats and parses by "C" rules whatever the process locale is, so the decimal point stays a
 * dot. Parsing hands the locale to strtod_l and strtol_l; vsnprintf has no such argument, so
 * StrFormatV switches the calling thread's locale and restores it on return.
 */
#include "platform/os/format.h"

#include <locale.h>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace pv {
namespace {

// One "C" locale for the whole process, made on first use.
locale_t CLocale() {
    static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
    return c;
}

// Switches the calling thread to the "C" locale for its lifetime.
class ScopedCLocale {
public:
    ScopedCLocale() : m_old(uselocale(CLocale())) {}
    ~ScopedCLocale() { uselocale(m_old); }
    ScopedCLocale(const ScopedCLocale&) = delete;
    ScopedCLocale& operator=(const ScopedCLocale&) = delete;

private:
    locale_t m_old;
};

}  // namespace

std::string StrFormatV(const char* fmt, va_list args) {
    ScopedCLocale c;
    char small[512];
    va_list copy;
    // The first vsnprintf uses up its list, and long results need a second pass over the
    // arguments.
    va_copy(copy, args);
    int n = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (n < 0)
        return std::string();
    // n excludes the terminator: 511 characters still fit, 512 take the second pass with 513
    // bytes.
    if (static_cast<size_t>(n) < sizeof small)
        return std::string(small, static_cast<size_t>(n));
    std::vector<char> big(static_cast<size_t>(n) + 1);
    std::vsnprintf(big.data(), big.size(), fmt, args);
    return std::string(big.data(), static_cast<size_t>(n));
}

std::string StrFormat(const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    std::string s = StrFormatV(fmt, args);
    va_end(args);
    return s;
}

double ParseDouble(const std::string& text, double fallback) {
    char* end = nullptr;
    double v = strtod_l(text.c_str(), &end, CLocale());
    // An unmoved end pointer means no number was found; trailing text is ignored, so "2.5x" gives
    // 2.5.
    return end == text.c_str() ? fallback : v;
}

long ParseLong(const std::string& text, long fallback) {
    char* end = nullptr;
    long v = strtol_l(text.c_str(), &end, 10, CLocale());
    return end == text.c_str() ? fallback : v;
}

int ParseInt(const std::string& text, int fallback) {
    const long v = ParseLong(text, fallback);
    // Where long has 64 bits, 3000000000 becomes 2147483647.
    return v < INT_MIN ? INT_MIN : v > INT_MAX ? INT_MAX : static_cast<int>(v);
}

}  // namespace pv
