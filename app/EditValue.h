// Numbers typed into the settings dialogs' edits: the number at the start of
// an edit's text (text that is no number reads as 0), the comparison of two
// edits, and the key filter of numeric edits.
#pragma once

#include <string>

namespace pv::kit {
class Edit;
struct Msg;
}  // namespace pv::kit

// The decimal real number at the start of the text (leading blanks skipped,
// the longest prefix that forms one); 0 when there is none. Numbers beyond
// the float range are held at its ends.
float ParseEditFloat(const std::string& text);
// The decimal integer at the start of the text (leading blanks skipped); 0
// when there is none, held at the int range.
int ParseEditInt(const std::string& text);

float GetEditFloat(const pv::kit::Edit& edit);
// TRUE when the number in a is greater than the number in b.
bool IsGreaterEditValue(const pv::kit::Edit& a, const pv::kit::Edit& b);

// True for a key-down of Enter or Escape: the preset and isotherm dialogs
// close only by their buttons and the close box.
bool IsEnterOrEscapeKey(const pv::kit::Msg& msg);
// True for a key-down that a numeric edit must not get
// (CAppContext::IsNumericEditKey refuses the key).
bool IsRefusedNumericKey(const pv::kit::Msg& msg);
