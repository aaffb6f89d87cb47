// Template 134: the temperature-preset dialog. Its texts are placeholders;
// the dialog sets every visible text from the text library.
#pragma once

#include "platform/kit/dialog.h"

// Describes the dialog in three parts: a switch at the top, two groups of radio buttons with a
// configuration button each, and a read-only text area on the right. The layout is built on the
// first call and shared by later ones.
inline const pv::kit::DialogTemplate& QDXEnvDlgTemplate() {
    using pv::kit::ControlKind;
    // The identifiers of the first radio group have a gap, because 1064 is not used: TS-1 is 1063,
    // but TS-2 to TS-6 are 1065 to 1069, so TS-4 is 1067. An index therefore cannot simply be
    // added to 1063. The second group has no gap, and TC-3 is 1070 + 2 = 1072. The kCtlGroup flag
    // marks the first button of each group.
    static const pv::kit::DialogTemplate t{
        134,
        551,
        190,
        pv::kit::kDialogCaption,
        "QDX",
        {{1001, ControlKind::GroupBox, 7, 7, 275, 43, "QDX"},
         {1061, ControlKind::CheckBox, 23, 26, 110, 10, "Use"},
         // Never shown: SHOW_QDX is kept and written back as it was.
         {1062, ControlKind::CheckBox, 147, 27, 110, 10, "Display", pv::kit::kCtlHidden},
         {1002, ControlKind::GroupBox, 7, 57, 113, 100, "TS"},
         {1063, ControlKind::RadioButton, 19, 75, 44, 10, "TS-1", pv::kit::kCtlGroup},
         {1065, ControlKind::RadioButton, 67, 75, 44, 10, "TS-2"},
         {1066, ControlKind::RadioButton, 19, 93, 44, 10, "TS-3"},
         {1067, ControlKind::RadioButton, 67, 93, 44, 10, "TS-4"},
         {1068, ControlKind::RadioButton, 19, 111, 44, 10, "TS-5"},
         {1069, ControlKind::RadioButton, 67, 111, 44, 10, "TS-6"},
         {1074, ControlKind::Button, 16, 135, 95, 14, "Config"},
         {1003, ControlKind::GroupBox, 130, 57, 152, 100, "TC"},
         {1070, ControlKind::RadioButton, 142, 75, 64, 10, "TC-1", pv::kit::kCtlGroup},
         {1071, ControlKind::RadioButton, 210, 75, 64, 10, "TC-2"},
         {1072, ControlKind::RadioButton, 142, 93, 64, 10, "TC-3"},
         {1073, ControlKind::RadioButton, 210, 93, 64, 10, "TC-4"},
         {1075, ControlKind::Button, 139, 135, 134, 14, "Config"},
         {1004, ControlKind::GroupBox, 296, 7, 248, 176, "Info"},
         {1091, ControlKind::Edit, 308, 20, 227, 152, "",
          pv::kit::kEditMultiLine | pv::kit::kEditReadOnly},
         {1076, ControlKind::Button, 122, 168, 50, 14, "Apply"},
         {1077, ControlKind::Button, 178, 168, 50, 14, "OK"},
         {1078, ControlKind::Button, 233, 168, 50, 14, "Cancel"}}};
    return t;
}
