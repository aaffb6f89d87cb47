// The text forms of the values the settings queries bind and read: integers
// in decimal, real numbers with a fixed count of decimals, both independent
// of the process locale; unparsable text reads as 0.
#pragma once

#include <climits>
#include <cstdint>
#include <string>

#include "platform/os/format.h"

namespace dbtext {

inline std::string Int(int value) {
    return pv::StrFormat("%d", value);
}
inline std::string Uint(uint32_t value) {
    return pv::StrFormat("%u", value);
}
inline std::string Real1(float value) {
    return pv::StrFormat("%.1f", static_cast<double>(value));
}
inline std::string Real2(float value) {
    return pv::StrFormat("%.2f", static_cast<double>(value));
}
inline int ToInt(const std::string& text) {
    return pv::ParseInt(text, 0);
}
// Unsigned fields (colours, space limits) are written with "%u": read the
// whole 32-bit range back; a negative text wraps, as a cast of it would.
inline uint32_t ToUint(const std::string& text) {
    const long v = pv::ParseLong(text, 0);
    return v < INT_MIN                         ? static_cast<uint32_t>(INT_MIN)
           : v > static_cast<long>(UINT32_MAX) ? UINT32_MAX
                                               : static_cast<uint32_t>(v);
}
inline float ToFloat(const std::string& text) {
    return static_cast<float>(pv::ParseDouble(text, 0.0));
}

}  // namespace dbtext
