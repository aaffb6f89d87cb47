// The main window's alarm panel without a window: the cleaning of its
// temperature edits, the checks of Apply, the offset spin, the fields its
// Cancel puts back, and the layout menu's display types.
#pragma once

#include <cstdint>
#include <string>

#include "core/config/CameraRecord.h"

// Text ids of the rejected Apply.
constexpr uint32_t kAlarmOrderText = 50039;   // empty bound or lower >= upper
constexpr uint32_t kAlarmOffsetText = 50201;  // offset outside -20..20
constexpr float kZeroOffsetLimit = 20.0f;

// Keeps a minus sign only as the first character, the digits and the first
// decimal point; the character after the point ends the text and is kept
// only when it is a digit ("12.34" -> "12.3", "-5a.7" -> "-5.7").
std::string CleanTempText(const std::string& text);

// A temperature edit after it lost the focus: the cleaned text read in the
// unit shown (°F when fahrenheit), held inside the camera's range in °C
// and written back as "%.1f" in the unit shown.
struct STRUCT_TEMP_EDIT {
    std::string strText;
    bool bClamped = false;  // the value was outside the range: select the text
};
STRUCT_TEMP_EDIT CleanTempEdit(const std::string& text, bool fahrenheit, float minCels,
                               float maxCels);

// Apply's checks of the panel's texts: 0 when they pass, else the text id
// of the warning (kAlarmOrderText first, then kAlarmOffsetText).
uint32_t CheckAlarmApply(const std::string& upper, const std::string& lower,
                         const std::string& offset);

// The offset spin: the edit's number plus or minus 0.1, within -20..20, as "%.1f".
std::string SpinOffsetText(const std::string& offset, int delta);

// Cancel of the panel's edit mode: puts back from the backup taken at Modify
// only the settings the panel edits (lower bound, colour, sound, sound file,
// both output switches, offset). The outputs' on-states and what other
// windows stored meanwhile stay as they are.
void RestoreAlarmPanel(STRUCT_CAMERA_RECORD& record, const STRUCT_ENVIRONMENT_INFO& backup,
                       float zeroOffsetBackup);

// Commands of the layout menu (40019..40023) and their display types.
constexpr uint32_t kLayoutFirstCommand = 40019;
constexpr uint32_t kLayoutLastCommand = 40023;
// The display type of a layout command, -1 for any other id.
int LayoutDisplayType(uint32_t commandId);
