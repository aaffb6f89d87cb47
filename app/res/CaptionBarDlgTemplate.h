// Template 158: the caption bar, a child of the main window that draws
// itself; the main window sizes it along its top edge.
#pragma once

#include "platform/kit/dialog.h"

constexpr uint32_t IDD_CAPTION_BAR = 158;

inline const pv::kit::DialogTemplate& CaptionBarDlgTemplate() {
    static const pv::kit::DialogTemplate t{IDD_CAPTION_BAR, 419, 75, pv::kit::kDialogChild, "", {}};
    return t;
}
