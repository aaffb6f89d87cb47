/*
 * Copies the text in one pass, replacing each recognised conversion with the next value and
 * keeping an unrecognised one as plain text.
 */
#include "app/TextFormat.h"

#include <cstring>

std::string FormatLoadedText(const std::string& text, std::initializer_list<std::string> values) {
    std::string out;
    const std::string* next = values.begin();
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%' || i + 1 == text.size()) {
            out += text[i];
            continue;
        }
        if (text[i + 1] == '%') {
            out += '%';
            ++i;
            continue;
        }
        // Flags, width, precision and length up to the conversion letter.
        size_t j = i + 1;
        while (j < text.size() && std::strchr("-+ #0123456789.hlLqjzt", text[j]))
            ++j;
        if (j == text.size() || !std::strchr("sdiuxXfFeEgGc", text[j])) {
            out += text[i];
            continue;
        }
        if (next != values.end())
            out += *next++;
        // Skips the whole conversion: "%5.2f" gives way to the value exactly as passed, with no
        // width or precision applied.
        i = j;
    }
    return out;
}
