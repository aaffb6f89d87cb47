// The program's pictures by resource id, with their type and size. The build
// draws every one of them (app/res/tools/mkart.cpp) into the program's
// resource table, where pv::gfx::FindResource(id, type) finds them.
#pragma once

#include <cstdint>

namespace res {

// Resource types. A cursor and the icon are PNG bytes under their own type.
inline constexpr const char kPng[] = "PNG";
inline constexpr const char kSvg[] = "SVG";
inline constexpr const char kCursor[] = "CURSOR";
inline constexpr const char kIcon[] = "ICON";

// Program icon (window and dialog icons).
inline constexpr uint32_t kProgramIcon = 128;

// Live view: logo of the side-by-side layout, overlay buttons, cursor.
inline constexpr uint32_t kLogo = 314;
inline constexpr uint32_t kViewLayoutDark = 224;
inline constexpr uint32_t kViewLayoutLight = 222;
inline constexpr uint32_t kViewFullView = 225;
inline constexpr uint32_t kLiveCursor = 234;
inline constexpr int kLiveCursorHotX = 16;
inline constexpr int kLiveCursorHotY = 16;

// Caption bar and the start dialog's Exit button.
inline constexpr uint32_t kCaptionMonitorDark = 241;
inline constexpr uint32_t kCaptionMonitorLight = 242;
inline constexpr uint32_t kCaptionSettingsDark = 221;
inline constexpr uint32_t kCaptionSettingsLight = 220;
inline constexpr uint32_t kCaptionExitDark = 150;
inline constexpr uint32_t kCaptionExitLight = 149;

// Start dialog.
inline constexpr uint32_t kStartModelPage = 311;
inline constexpr uint32_t kStartCameraPage = 312;
inline constexpr uint32_t kStartTilesBack = 313;
inline constexpr uint32_t kStartRefresh = 147;
inline constexpr uint32_t kStartModelReset = 308;
inline constexpr uint32_t kStartCamera = 148;
inline constexpr uint32_t kStartThermalTile = 157;
inline constexpr uint32_t kStartVisibleTile = 144;
inline constexpr uint32_t kStartVisibleTileSelected = 145;

// History list icons: reveal the picture in its folder, view the picture.
inline constexpr uint32_t kHistoryFolder = 229;
inline constexpr uint32_t kHistoryView = 231;

// Main window check boxes: the unchecked image; the checked one is id - 2.
// PNG for a monitor 1080 high, SVG for other heights.
inline constexpr uint32_t kCheckDark = 162;
inline constexpr uint32_t kCheckLight = 161;
inline constexpr uint32_t kCheckDarkSvg = 304;
inline constexpr uint32_t kCheckLightSvg = 303;
inline constexpr uint32_t kCheckedOffset = 2;

// Main window top buttons: id is the normal image, id + 1 the one under the
// pointer, id + 2 the disabled one. PNG for a monitor 1080 high, SVG otherwise.
inline constexpr uint32_t kTopHotOffset = 1;
inline constexpr uint32_t kTopDisabledOffset = 2;
inline constexpr uint32_t kFaceResetDark = 214;
inline constexpr uint32_t kFaceResetLight = 217;
inline constexpr uint32_t kPhotoDark = 181;
inline constexpr uint32_t kPhotoLight = 163;
inline constexpr uint32_t kAlarmOffDark = 184;
inline constexpr uint32_t kAlarmOffLight = 166;
inline constexpr uint32_t kAlarmOn = 178;
inline constexpr uint32_t kPaletteDark = 187;
inline constexpr uint32_t kPaletteLight = 169;
inline constexpr uint32_t kLayoutDark = 193;
inline constexpr uint32_t kLayoutLight = 175;
inline constexpr uint32_t kFullModeDark = 199;
inline constexpr uint32_t kFullModeLight = 196;
inline constexpr uint32_t kFaceResetDarkSvg = 292;
inline constexpr uint32_t kFaceResetLightSvg = 265;
inline constexpr uint32_t kPhotoDarkSvg = 271;
inline constexpr uint32_t kPhotoLightSvg = 244;
inline constexpr uint32_t kAlarmOffDarkSvg = 274;
inline constexpr uint32_t kAlarmOffLightSvg = 247;
inline constexpr uint32_t kAlarmOnSvg = 268;
inline constexpr uint32_t kPaletteDarkSvg = 277;
inline constexpr uint32_t kPaletteLightSvg = 250;
inline constexpr uint32_t kLayoutDarkSvg = 283;
inline constexpr uint32_t kLayoutLightSvg = 256;
inline constexpr uint32_t kFullModeDarkSvg = 298;
inline constexpr uint32_t kFullModeLightSvg = 295;

// One picture of the table: an SVG's size is its width and height attributes.
struct Picture {
    uint32_t id;
    const char* type;
    int width;
    int height;
};

// A top button's three state images of one type.
// clang-format off
#define PV_RES_TOP3(id, type) {id, type, 32, 32}, {id + 1, type, 32, 32}, {id + 2, type, 32, 32}
// clang-format on

// Every picture of the program.
inline constexpr Picture kPictures[] = {
    {kProgramIcon, kIcon, 256, 256},
    {kLogo, kPng, 798, 192},
    {kViewLayoutDark, kPng, 32, 32},
    {kViewLayoutLight, kPng, 32, 32},
    {kViewFullView, kPng, 32, 32},
    {kLiveCursor, kCursor, 32, 32},
    {kCaptionMonitorDark, kPng, 32, 24},
    {kCaptionMonitorLight, kPng, 32, 24},
    {kCaptionSettingsDark, kPng, 32, 24},
    {kCaptionSettingsLight, kPng, 32, 24},
    {kCaptionExitDark, kPng, 32, 24},
    {kCaptionExitLight, kPng, 32, 24},
    {kStartModelPage, kPng, 1034, 554},
    {kStartCameraPage, kPng, 1034, 554},
    {kStartTilesBack, kPng, 497, 404},
    {kStartRefresh, kPng, 24, 24},
    {kStartModelReset, kPng, 24, 24},
    {kStartCamera, kPng, 140, 118},
    {kStartThermalTile, kPng, 48, 48},
    {kStartVisibleTile, kPng, 48, 48},
    {kStartVisibleTileSelected, kPng, 48, 48},
    {kHistoryFolder, kPng, 25, 25},
    {kHistoryView, kPng, 25, 25},
    {kCheckDark, kPng, 20, 20},
    {kCheckDark - kCheckedOffset, kPng, 20, 20},
    {kCheckLight, kPng, 20, 20},
    {kCheckLight - kCheckedOffset, kPng, 20, 20},
    {kCheckDarkSvg, kSvg, 20, 20},
    {kCheckDarkSvg - kCheckedOffset, kSvg, 20, 20},
    {kCheckLightSvg, kSvg, 20, 20},
    {kCheckLightSvg - kCheckedOffset, kSvg, 20, 20},
    PV_RES_TOP3(kFaceResetDark, kPng),
    PV_RES_TOP3(kFaceResetLight, kPng),
    PV_RES_TOP3(kPhotoDark, kPng),
    PV_RES_TOP3(kPhotoLight, kPng),
    PV_RES_TOP3(kAlarmOffDark, kPng),
    PV_RES_TOP3(kAlarmOffLight, kPng),
    PV_RES_TOP3(kAlarmOn, kPng),
    PV_RES_TOP3(kPaletteDark, kPng),
    PV_RES_TOP3(kPaletteLight, kPng),
    PV_RES_TOP3(kLayoutDark, kPng),
    PV_RES_TOP3(kLayoutLight, kPng),
    PV_RES_TOP3(kFullModeDark, kPng),
    PV_RES_TOP3(kFullModeLight, kPng),
    PV_RES_TOP3(kFaceResetDarkSvg, kSvg),
    PV_RES_TOP3(kFaceResetLightSvg, kSvg),
    PV_RES_TOP3(kPhotoDarkSvg, kSvg),
    PV_RES_TOP3(kPhotoLightSvg, kSvg),
    PV_RES_TOP3(kAlarmOffDarkSvg, kSvg),
    PV_RES_TOP3(kAlarmOffLightSvg, kSvg),
    PV_RES_TOP3(kAlarmOnSvg, kSvg),
    PV_RES_TOP3(kPaletteDarkSvg, kSvg),
    PV_RES_TOP3(kPaletteLightSvg, kSvg),
    PV_RES_TOP3(kLayoutDarkSvg, kSvg),
    PV_RES_TOP3(kLayoutLightSvg, kSvg),
    PV_RES_TOP3(kFullModeDarkSvg, kSvg),
    PV_RES_TOP3(kFullModeLightSvg, kSvg),
};

#undef PV_RES_TOP3

}  // namespace res
