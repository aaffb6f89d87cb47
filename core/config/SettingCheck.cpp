/*
 * Decides whether a setting's text is a usable number and logs each rejection. CheckSetting holds
 * the parsing and range test, CheckedSetting builds on it to return the number, and
 * CheckedIntSetting cuts that result to an integer.
 */
#include "core/config/SettingCheck.h"

#include <charconv>
#include <cmath>

#include "core/log/LoggerEx.h"
#include "platform/os/format.h"

namespace {

// from_chars reads independently of the process locale.
bool ParseNumber(const std::string& text, double* value) {
    // Both searches give npos for empty or blank text, so the test below must come before either
    // position is used.
    size_t b = text.find_first_not_of(" \t");
    const size_t e = text.find_last_not_of(" \t");
    if (b == std::string::npos)
        return false;
    // from_chars accepts a leading minus but no plus.
    if (text[b] == '+')
        ++b;
    const char* first = text.data() + b;
    const char* last = text.data() + e + 1;
    const auto result = std::from_chars(first, last, *value);
    // The whole text must be consumed, which rejects "12abc" and "1,5"; from_chars also reads
    // "inf" and "nan", so finiteness is tested separately.
    return result.ec == std::errc() && result.ptr == last && std::isfinite(*value);
}

}  // namespace

bool CheckSetting(const char* source, const std::string& key, const std::string& text, double low,
                  double high, const std::string& fallbackText) {
    double value = 0.0;
    if (ParseNumber(text, &value) && value >= low && value <= high)
        return true;
    CLoggerEx::GetInstance().Log(
        ">>> [E] [ SETTING ] %s %s = [%s] is no number in %g..%g. Default %s used.", source,
        key.c_str(), text.c_str(), low, high, fallbackText.c_str());
    return false;
}

double CheckedSetting(const char* source, const std::string& key, const std::string& text,
                      double low, double high, double fallback) {
    // The formatted fallback serves only the log line; the caller gets the unrounded number.
    if (!CheckSetting(source, key, text, low, high, pv::StrFormat("%g", fallback)))
        return fallback;
    double value = 0.0;
    // Cannot fail here, because CheckSetting has just parsed the same text.
    ParseNumber(text, &value);
    return value;
}

int CheckedIntSetting(const char* source, const std::string& key, const std::string& text, int low,
                      int high, int fallback) {
    // The range test comes before the cut, so with a high of 10 the text "10.5" gives the
    // fallback, not 10. Passing values lie between two ints, which keeps the cast in range.
    return static_cast<int>(std::trunc(CheckedSetting(source, key, text, low, high, fallback)));
}
