// Template 135: the editor of the six temperature-selection presets, in two
// rows of three boxes. Its texts are placeholders the dialog replaces.
#pragma once

#include "platform/kit/dialog.h"
#include "platform/os/format.h"

// Generates six equal boxes in a lambda that runs once, on the first call; later calls return the
// same layout. Each box holds a maximum and a minimum field, and their identifiers follow from the
// box number.
inline const pv::kit::DialogTemplate& TSEnvDlgTemplate() {
    using pv::kit::ControlKind;
    static const pv::kit::DialogTemplate t = [] {
        pv::kit::DialogTemplate d{135, 365, 175, pv::kit::kDialogCaption, "TS", {}};
        for (int i = 0; i < 6; ++i) {
            const int x = 7 + 120 * (i % 3);
            const int y = 7 + 70 * (i / 3);
            // Strides are 3 for a box with its two labels and 2 for its edits, the maximum first.
            // For i = 5 the box is 1016 at (247, 77), its maximum is edit 1101 and its minimum
            // 1102.
            const uint32_t box = 1001 + 3 * static_cast<uint32_t>(i);
            const uint32_t edit = 1091 + 2 * static_cast<uint32_t>(i);
            d.controls.push_back(
                {box, ControlKind::GroupBox, x, y, 110, 63, pv::StrFormat("TS-%d", i + 1)});
            d.controls.push_back({box + 1, ControlKind::Static, x + 10, y + 20, 40, 8, "Max : "});
            d.controls.push_back({edit, ControlKind::Edit, x + 55, y + 17, 44, 14, ""});
            d.controls.push_back({box + 2, ControlKind::Static, x + 10, y + 41, 40, 8, "Min : "});
            d.controls.push_back({edit + 1, ControlKind::Edit, x + 55, y + 38, 44, 14, ""});
        }
        d.controls.push_back({1074, ControlKind::Button, 198, 151, 50, 14, "Apply"});
        d.controls.push_back({1075, ControlKind::Button, 253, 151, 50, 14, "OK"});
        d.controls.push_back({1076, ControlKind::Button, 308, 151, 50, 14, "Cancel"});
        return d;
    }();
    return t;
}
