// Number parsing of the format helpers: ParseInt keeps the int range.
#include "platform/os/format.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// Blanks in front are skipped and parsing stops at the first non-digit, so " 8x" gives 8. Values
// past either limit clamp to it; the fallback is used when no number can be read.
TEST(ParseInt, SaturatesAndFallsBack) {
    struct Case {
        const char* text;
        int fallback;
        int expected;
    } cases[] = {
        {"42", 0, 42},
        {"-17", 0, -17},
        {" 8x", 0, 8},
        {"2147483647", 0, INT_MAX},
        {"2147483648", 0, INT_MAX},
        {"99999999999999999999", 0, INT_MAX},
        {"-2147483649", 0, INT_MIN},
        {"", 5, 5},
        {"abc", -1, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(pv::ParseInt(c.text, c.fallback), c.expected) << c.text;
}

}  // namespace
