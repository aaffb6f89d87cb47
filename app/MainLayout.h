// Where the main window's controls go, and which fonts and pictures it uses:
// plain functions of the monitor that shows the window (never of the window's
// own size), so the window and its tests compute the same.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "platform/os/geometry.h"

// What the layout depends on besides the monitor.
struct STRUCT_MAIN_LAYOUT_INPUT {
    pv::Rect rcMonitor{0, 0, 0, 0};
    pv::Rect rcClient{0, 0, 0, 0};
    bool bUseRealCam = true;
    bool bUseBlackbody = true;
    bool bFullView = false;
};

// Control id -> rectangle in client coordinates. Controls the model hides
// are absent; in full view only the live view is placed.
struct STRUCT_MAIN_LAYOUT {
    bool bValid = false;  // false for an empty monitor rectangle: nothing is placed
    pv::Rect rcCaption{0, 0, 0, 0};
    std::map<uint32_t, pv::Rect> controls;
};

STRUCT_MAIN_LAYOUT ComputeMainLayout(const STRUCT_MAIN_LAYOUT_INPUT& in);

// The thermal (left) and visible (right) view rectangles that OnSize gives the
// record: the live view's client split at its middle, each half a 16:9 band
// centred vertically.
void SplitLiveView(const pv::Rect& client, pv::Rect& fever, pv::Rect& real);

// Pixel heights of the five fonts by monitor height (0: the system default).
struct STRUCT_MAIN_FONTS {
    int32_t nGroup = 0;   // "Arial" 700
    int32_t nButton = 0;  // "Microsoft Sans Serif" 700
    int32_t nInfo = 0;    // "Microsoft Sans Serif" 400
    int32_t nLabel = 0;   // "Microsoft Sans Serif" 400
    int32_t nList = 0;    // "Arial" 400
};
STRUCT_MAIN_FONTS MainFontHeights(int32_t monitorHeight);

// Picture ids by theme and monitor height (PNG at 1080, SVG otherwise).
struct STRUCT_MAIN_IMAGES {
    uint32_t nCheck = 0;  // check boxes; the checked picture is nCheck - 2
    uint32_t nFaceReset = 0;
    uint32_t nPhoto = 0;
    uint32_t nAlarmOff = 0;
    uint32_t nAlarmOn = 0;
    uint32_t nPalette = 0;
    uint32_t nLayout = 0;
    uint32_t nFullMode = 0;
};
STRUCT_MAIN_IMAGES MainImages(bool darkTheme, int32_t monitorHeight);
