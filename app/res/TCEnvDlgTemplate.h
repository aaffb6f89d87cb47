// Template 136: the editor of the four pixel-count compensation presets, a
// 2 x 2 arrangement of boxes with the pixel counts on the left and the
// offsets on the right. Its texts are placeholders the dialog replaces.
#pragma once

#include "platform/kit/dialog.h"
#include "platform/os/format.h"

// Generates the layout in a lambda that runs once, on the first call, because the controls are
// computed in loops rather than listed. Control identifiers follow from the box number, so code
// that finds a field by number depends on the strides used here.
inline const pv::kit::DialogTemplate& TCEnvDlgTemplate() {
    using pv::kit::ControlKind;
    static const pv::kit::DialogTemplate t = [] {
        pv::kit::DialogTemplate d{136, 529, 367, pv::kit::kDialogCaption, "TC", {}};
        for (int c = 0; c < 4; ++c) {
            const int x = 7 + 264 * (c % 2);
            const int y = 7 + 166 * (c / 2);
            // A box takes 14 identifiers (itself, 6 count labels, 7 offset labels) and 13 edits.
            // For c = 3 the box is 1043 with labels up to 1056, and the edits run from 1130 to
            // 1142, clear of the buttons at 1074 to 1076.
            const uint32_t box = 1001 + 14 * static_cast<uint32_t>(c);
            const uint32_t edit = 1091 + 13 * static_cast<uint32_t>(c);
            d.controls.push_back(
                {box, ControlKind::GroupBox, x, y, 251, 159, pv::StrFormat("TC-%d", c + 1)});
            for (int k = 0; k < 6; ++k) {
                const int row = y + 16 + 20 * k;
                d.controls.push_back({box + 1 + static_cast<uint32_t>(k), ControlKind::Static,
                                      x + 10, row + 3, 62, 8,
                                      pv::StrFormat("Pixel Count%d :", k + 1)});
                d.controls.push_back(
                    {edit + static_cast<uint32_t>(k), ControlKind::Edit, x + 74, row, 46, 14, ""});
            }
            // There is one more offset than pixel counts, so the last row has an offset alone. The
            // offset edits start at edit + 6, right after the counts.
            for (int k = 0; k < 7; ++k) {
                const int row = y + 16 + 20 * k;
                d.controls.push_back({box + 7 + static_cast<uint32_t>(k), ControlKind::Static,
                                      x + 134, row + 3, 54, 8, pv::StrFormat("Offset%d :", k + 1)});
                d.controls.push_back({edit + 6 + static_cast<uint32_t>(k), ControlKind::Edit,
                                      x + 192, row, 46, 14, ""});
            }
        }
        d.controls.push_back({1074, ControlKind::Button, 363, 339, 50, 14, "Apply"});
        d.controls.push_back({1075, ControlKind::Button, 418, 339, 50, 14, "OK"});
        d.controls.push_back({1076, ControlKind::Button, 472, 339, 50, 14, "Cancel"});
        return d;
    }();
    return t;
}
