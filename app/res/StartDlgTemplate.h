// Template 130: the start dialog, a borderless popup that draws itself; its
// one control is the tiles of the discovered cameras. OnInitDialog sizes the
// dialog to 1034 x 554 pixels (resizable for that only: without a frame the
// user cannot) and moves the tiles; their template rectangle
// places the model pages' answers and buttons.
#pragma once

#include <cstdint>

#include "platform/kit/dialog.h"

enum : uint32_t {
    IDD_START_DIALOG = 130,
    IDC_START_TILES = 1154,
};

inline const pv::kit::DialogTemplate& StartDlgTemplate() {
    static const pv::kit::DialogTemplate t{
        IDD_START_DIALOG,
        689,
        341,
        pv::kit::kDialogPopup | pv::kit::kDialogResizable,
        "",
        {{IDC_START_TILES, pv::kit::ControlKind::Tiles, 93, 48, 210, 122, "", 0}}};
    return t;
}
