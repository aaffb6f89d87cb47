// Template 233: the splash window, a popup with a thin border that
// OnInitDialog resizes to its picture (so the kit must let it be resized;
// without a frame the user cannot).
#pragma once

#include <cstdint>

#include "platform/kit/dialog.h"

constexpr uint32_t IDD_LOGO_DIALOG = 233;

inline const pv::kit::DialogTemplate& LogoDlgTemplate() {
    static const pv::kit::DialogTemplate t{
        IDD_LOGO_DIALOG,
        610,
        356,
        pv::kit::kDialogPopup | pv::kit::kDialogThinBorder | pv::kit::kDialogResizable,
        "",
        {}};
    return t;
}
