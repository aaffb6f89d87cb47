// Texts of the preset and isotherm dialogs from the text-and-menu library.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <utility>

namespace pv::kit {
class Dialog;
}

// The text of id; empty when the library lacks it.
std::string LoadDlgText(uint32_t id);
// Sets each control's text (control id, text id); absent controls are skipped.
void SetDlgItemTexts(pv::kit::Dialog& dlg,
                     std::initializer_list<std::pair<uint32_t, uint32_t>> texts);
