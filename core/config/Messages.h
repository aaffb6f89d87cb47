// Private window messages of the program, shared by the layers that post them
// and the windows that receive them (pv::MessageTarget::PostMessage).
#pragma once

#include <cstdint>

#include "platform/os/message_target.h"

// Discovery found a new thermal camera; passed to the observers of the
// discovery service with the camera's record.
constexpr uint32_t UM_CAMERA_FOUND = pv::kUserMessage + 1;  // 1025
// To the main window; wParam says what to refresh (UI_UPDATE_*), lParam 0.
constexpr uint32_t UM_UPDATE_UI = pv::kUserMessage + 5;  // 1029
// From the caption bar to the main window; wParam CAPTION_COMMAND_*.
constexpr uint32_t UM_CAPTION_COMMAND = pv::kUserMessage + 8;  // 1032
// Sets the value panel's value (wParam / 1000) and colour (lParam).
constexpr uint32_t UM_VALUE_PANEL = pv::kUserMessage + 9;  // 1033

// wParam of UM_UPDATE_UI.
constexpr uintptr_t UI_UPDATE_FULL_VIEW = 0;    // full-view toggle of the live view
constexpr uintptr_t UI_UPDATE_HISTORY = 2;      // a history event was added
constexpr uintptr_t UI_UPDATE_ALARM_LOWER = 3;  // refresh of the lower alarm-temperature edit
constexpr uintptr_t UI_UPDATE_CHECK_TEXTS = 4;  // texts of the sound and output check boxes

// wParam of UM_CAPTION_COMMAND.
constexpr uintptr_t CAPTION_COMMAND_MENU = 0;      // lParam: the pressed button's record
constexpr uintptr_t CAPTION_COMMAND_SETTINGS = 1;  // the settings dialog
constexpr uintptr_t CAPTION_COMMAND_EXIT = 2;      // the exit question
