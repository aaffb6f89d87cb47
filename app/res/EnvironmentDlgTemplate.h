// Template 133: the environment settings dialog. Its texts are placeholders;
// the dialog sets every visible text from the text library.
#pragma once

#include "platform/kit/dialog.h"

inline const pv::kit::DialogTemplate& EnvironmentDlgTemplate() {
    static const pv::kit::DialogTemplate t{
        133,
        319,
        328,
        pv::kit::kDialogCaption,
        "Environment",
        {{1156, pv::kit::ControlKind::Static, 7, 7, 305, 287, "", pv::kit::kStaticFrame},
         {1074, pv::kit::ControlKind::Button, 7, 307, 94, 14, "QDX"},
         {1075, pv::kit::ControlKind::Button, 207, 307, 50, 14, "Apply"},
         {1076, pv::kit::ControlKind::Button, 262, 307, 50, 14, "Cancel"}}};
    return t;
}
