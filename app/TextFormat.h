// Fills the conversions of a text from the text library ("%s", "%d" and the
// like, "%%") with values given as texts, in order. The library's texts are
// never used as printf formats: a text with more conversions than values
// leaves the extra ones empty.
#pragma once

#include <initializer_list>
#include <string>

std::string FormatLoadedText(const std::string& text, std::initializer_list<std::string> values);
