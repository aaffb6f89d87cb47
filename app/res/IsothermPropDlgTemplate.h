// Template 131: the isotherm properties dialog. Its texts are placeholders;
// the dialog sets every visible text from the text library.
#pragma once

#include "platform/kit/dialog.h"

// Builds the control layout on the first call and hands back the same object on later calls.
// Identifiers are ranged by kind: 1001 to 1004 for the frame and labels, 1061 to 1065 for check
// and radio buttons, 1074 to 1076 for push buttons, 1091 to 1093 for edits.
inline const pv::kit::DialogTemplate& IsothermPropDlgTemplate() {
    using pv::kit::ControlKind;
    // Each check box shares a row with its edit: 1061 with 1092, 1062 with 1093. Only the first
    // radio button carries kCtlGroup.
    static const pv::kit::DialogTemplate t{
        131,
        241,
        182,
        pv::kit::kDialogCaption,
        "Isotherm",
        {{1001, ControlKind::GroupBox, 8, 7, 224, 130, "Isotherm"},
         {1002, ControlKind::Static, 25, 27, 90, 8, "Name"},
         {1003, ControlKind::Static, 25, 49, 90, 8, "Color"},
         {1004, ControlKind::Static, 25, 71, 90, 8, "Track by"},
         {1091, ControlKind::Edit, 131, 24, 87, 14, "", pv::kit::kEditReadOnly},
         {1074, ControlKind::ColorButton, 131, 46, 87, 14, ""},
         {1063, ControlKind::RadioButton, 131, 69, 33, 10, "Value", pv::kit::kCtlGroup},
         {1065, ControlKind::RadioButton, 185, 69, 33, 10, "Color"},
         {1061, ControlKind::CheckBox, 25, 93, 90, 8, "Above"},
         {1092, ControlKind::Edit, 131, 89, 87, 14, ""},
         {1062, ControlKind::CheckBox, 25, 115, 90, 8, "Below"},
         {1093, ControlKind::Edit, 131, 112, 87, 14, ""},
         {1075, ControlKind::Button, 93, 148, 65, 24, "OK"},
         {1076, ControlKind::Button, 167, 148, 65, 24, "Cancel"}}};
    return t;
}
