/*
 * Reads the number at the start of typed text and sorts key messages for the dialogs. Both parsers
 * first measure the longest decimal prefix and hand only that piece to the platform's converter,
 * so a unit or letters behind the number are ignored. The functions that take edits build on
 * ParseEditFloat, and nothing here keeps state.
 */
#include "app/EditValue.h"

#include <cctype>
#include <cfloat>

#include "core/config/AppContext.h"
#include "platform/kit/controls.h"
#include "platform/os/format.h"

namespace {

size_t SkipBlanks(const std::string& text) {
    size_t i = 0;
    // The cast matters: std::isspace and std::isdigit are undefined for the negative values a
    // plain char can hold.
    while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

size_t SkipDigits(const std::string& text, size_t i) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])))
        ++i;
    return i;
}

}  // namespace

float ParseEditFloat(const std::string& text) {
    const size_t start = SkipBlanks(text);
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t intStart = i;
    i = SkipDigits(text, i);
    bool digits = i > intStart;
    if (i < text.size() && text[i] == '.') {
        const size_t fracStart = i + 1;
        const size_t fracEnd = SkipDigits(text, fracStart);
        // A point needs a digit on at least one side: "5." and ".5" are numbers, "." alone reads
        // as 0.
        if (digits || fracEnd > fracStart) {
            digits = true;
            i = fracEnd;
        }
    }
    if (!digits)
        return 0.0f;
    // An exponent belongs to the number only when digits follow it.
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        // "2e3x" reads as 2000, while "2e" and "2e+" stay 2.
        size_t e = i + 1;
        if (e < text.size() && (text[e] == '+' || text[e] == '-'))
            ++e;
        const size_t expEnd = SkipDigits(text, e);
        if (expEnd > e)
            i = expEnd;
    }
    // Only the decimal prefix goes to the parser: no hexadecimal, inf or nan.
    const double v = pv::ParseDouble(text.substr(start, i - start));
    // Held before the cast, since a double outside the float range has no defined conversion:
    // "1e39" gives FLT_MAX.
    if (v > FLT_MAX)
        return FLT_MAX;
    if (v < -FLT_MAX)
        return -FLT_MAX;
    return static_cast<float>(v);
}

int ParseEditInt(const std::string& text) {
    const size_t start = SkipBlanks(text);
    size_t i = start;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        ++i;
    const size_t end = SkipDigits(text, i);
    // A lone sign gives 0, and "12.7" gives 12 because the digits end at the point.
    return end > i ? pv::ParseInt(text.substr(start, end - start)) : 0;
}

float GetEditFloat(const pv::kit::Edit& edit) {
    return ParseEditFloat(edit.GetWindowText());
}

bool IsGreaterEditValue(const pv::kit::Edit& a, const pv::kit::Edit& b) {
    return GetEditFloat(a) > GetEditFloat(b);
}

bool IsEnterOrEscapeKey(const pv::kit::Msg& msg) {
    return msg.message == pv::kit::kWmKeyDown &&
           (msg.wParam == VirtualKey::kReturn || msg.wParam == VirtualKey::kEscape);
}

bool IsRefusedNumericKey(const pv::kit::Msg& msg) {
    return msg.message == pv::kit::kWmKeyDown &&
           !CAppContext::IsNumericEditKey(static_cast<uint32_t>(msg.wParam));
}
