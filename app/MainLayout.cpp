/*
 * Computes the main window's geometry, font heights and picture ids as plain values, without
 * touching a window. ComputeMainLayout takes fractions of a slightly reduced monitor size and adds
 * fixed margins; the client rectangle gives the origin of several controls, the caption's width
 * and the whole of the full view. SplitLiveView divides a client area between the two cameras,
 * while MainFontHeights and MainImages are lookups by monitor height. No state is kept between
 * calls, so their order does not matter.
 */
#include "app/MainLayout.h"

#include <algorithm>

#include "app/res/PyrovantDlgTemplate.h"
#include "view/ResourceIds.h"

namespace {

// Takes a size instead of a far corner: 10, 40, 283, 130 gives right 293 and bottom 170.
pv::Rect XYWH(int32_t x, int32_t y, int32_t cx, int32_t cy) {
    return pv::Rect{x, y, x + cx, y + cy};
}

// a/b of v in integer arithmetic.
constexpr int32_t Of(int32_t v, int32_t a, int32_t b) {
    // The product is formed in 64 bits so that it cannot overflow before the division, which drops
    // the fraction: 22/100 of 1890 is 415, not 416.
    return static_cast<int32_t>(static_cast<int64_t>(v) * a / b);
}

}  // namespace

STRUCT_MAIN_LAYOUT ComputeMainLayout(const STRUCT_MAIN_LAYOUT_INPUT& in) {
    STRUCT_MAIN_LAYOUT out;
    const int32_t mw = in.rcMonitor.right - in.rcMonitor.left;
    const int32_t mh = in.rcMonitor.bottom - in.rcMonitor.top;
    if (mw <= 0 || mh <= 0)
        return out;
    // Set before the full view branch, because that early return is a valid layout too.
    out.bValid = true;
    auto& c = out.controls;
    const int32_t L = in.rcClient.left;
    const int32_t T = in.rcClient.top;
    const int32_t clientWidth = in.rcClient.right - in.rcClient.left;
    if (in.bFullView) {
        // The full view follows the client rectangle itself, with no margins, and leaves the
        // caption rectangle empty.
        c[IDC_LIVE_VIEW] = in.rcClient;
        return out;
    }
    // Everything below is a share of W and H plus fixed pixels. The numbers in the comments below
    // are for a 1920 x 1080 monitor with the client origin at 0, 0: W is 1890, H is 1000, the row
    // height r is 24 and the row gap g is 20.
    const int32_t W = mw - 30;
    const int32_t H = mh - 80;
    const int32_t r = Of(H, 24, 1000);
    const int32_t g = Of(H, 2, 100);

    // Gives left 435, top 180, right 1909 and bottom 965: 22% of W is left to the column beside
    // it, and the 13% of H above it to the top groups.
    c[IDC_LIVE_VIEW] =
        XYWH(Of(W, 22, 100) + 20, Of(H, 13, 100) + 50, Of(W, 780, 1000), Of(H, 785, 1000));
    out.rcCaption = XYWH(L, T, clientWidth, 40);
    c[IDC_GROUP_CONNECTION] = XYWH(L + 10, T + 40, Of(W, 15, 100), Of(H, 13, 100));

    // Scales the offsets of the camera lines, which are written for a height of 1080: at 900, 45
    // becomes 37 and 30 becomes 25.
    auto s = [mh](int32_t v) { return mh == 1080 ? v : Of(v, mh, 1080); };
    const int32_t lineX = mw == 1080 ? L + 25 : Of(L + 25, mw, 1920);
    const int32_t lineW = mw == 1080 ? 250 : Of(250, mw, 1920);
    c[IDC_STATIC_FEVER_CAM] = XYWH(lineX, T + 40 + s(45), lineW, s(30));
    if (in.bUseRealCam)
        c[IDC_STATIC_REAL_CAM] = XYWH(lineX, T + 40 + s(85), lineW, s(30));

    // Starts at 303, 10 pixels after the connection group ends, and its right edge meets that of
    // the live view at 1909.
    c[IDC_GROUP_TOP_BUTTONS] = XYWH(Of(W, 15, 100) + 20, T + 40, Of(W, 85, 100), Of(H, 13, 100));
    const int32_t buttonY = Of(H, 5, 100) + T + 40;
    const int32_t buttonH = Of(H, 6, 100);
    // The layout button exists only with a visible camera. Six buttons stand 140 thousandths of W
    // apart and are 115 wide; five stand 170 apart and are 120 wide. Each id pairs with the x at
    // the same index, so both arrays must change together with the loop's count.
    if (in.bUseRealCam) {
        const uint32_t ids[] = {IDC_BUTTON_FACE_RESET, IDC_BUTTON_PHOTO,  IDC_BUTTON_ALARM,
                                IDC_BUTTON_PALETTE,    IDC_BUTTON_LAYOUT, IDC_BUTTON_FULL_MODE};
        const int32_t xs[] = {167, 307, 447, 587, 727, 867};
        for (int i = 0; i < 6; ++i)
            c[ids[i]] = XYWH(Of(W, xs[i], 1000) + 20, buttonY, Of(W, 115, 1000), buttonH);
    } else {
        const uint32_t ids[] = {IDC_BUTTON_FACE_RESET, IDC_BUTTON_PHOTO, IDC_BUTTON_ALARM,
                                IDC_BUTTON_PALETTE, IDC_BUTTON_FULL_MODE};
        const int32_t xs[] = {173, 343, 513, 683, 853};
        for (int i = 0; i < 5; ++i)
            c[ids[i]] = XYWH(Of(W, xs[i], 1000) + 20, buttonY, Of(W, 120, 1000), buttonH);
    }

    // The left column stacks connection, values, alarm and history. Their shares of H add up to
    // 100% (13, 10, 42, 35) and the fixed part of each top grows by 10, which makes the gaps:
    // 40-170, 180-280, 290-710 and 720-1070.
    c[IDC_VALUE_PANEL] = XYWH(L + 10, Of(H, 13, 100) + 50, Of(W, 22, 100), Of(H, 10, 100));
    c[IDC_GROUP_ALARM] = XYWH(L + 10, Of(H, 23, 100) + 60, Of(W, 22, 100), Of(H, 42, 100));
    c[IDC_STATIC_ALARM_TEMP] = XYWH(25, Of(H, 252, 1000) + g + 60, Of(W, 95, 1000), r);
    c[IDC_EDIT_TEMP2] = XYWH(Of(W, 10, 100) + 25, Of(H, 250, 1000) + g + 60, Of(W, 4, 100), r);
    c[IDC_STATIC_TILDE] = XYWH(Of(W, 145, 1000) + 25, Of(H, 255, 1000) + g + 60, Of(W, 1, 100), r);
    c[IDC_EDIT_TEMP1] = XYWH(Of(W, 155, 1000) + 25, Of(H, 250, 1000) + g + 60, Of(W, 4, 100), r);

    // Label and field of each row, from top to bottom; the order here is the order on the screen.
    const uint32_t rows[7][2] = {
        {IDC_STATIC_FACE_COLOR, IDC_BUTTON_COLOR},    {IDC_STATIC_SOUND, IDC_CHECK_SOUND},
        {IDC_STATIC_SOUND_FILE, IDC_EDIT_SOUND_FILE}, {IDC_STATIC_TEST_PLAY, IDC_BUTTON_TEST_PLAY},
        {IDC_STATIC_DIGITAL1, IDC_CHECK_DIGITAL1},    {IDC_STATIC_DIGITAL2, IDC_CHECK_DIGITAL2},
        {IDC_STATIC_OFFSET, IDC_EDIT_OFFSET}};
    // k counts rows from the temperature limits above, which are row 1, hence the start at 2. A
    // row lies 20 thousandths of H plus one gap below the last: k = 2 gives y 370, k = 3 gives 410
    // and k = 8 gives 610.
    for (int k = 2; k <= 8; ++k) {
        const int32_t y = Of(H, 270 + 20 * (k - 2), 1000) + k * g + 60;
        c[rows[k - 2][0]] = XYWH(25, y, Of(W, 95, 1000), r);
        c[rows[k - 2][1]] = XYWH(Of(W, 10, 100) + 25, y, Of(W, 95, 1000), r);
    }
    // The spin sits at the right end of its buddy edit, which gives way to it.
    pv::Rect& offset = c[IDC_EDIT_OFFSET];
    // At most half of the edit, so a very narrow edit still keeps room for its text.
    const int32_t spinW = std::min<int32_t>(16, (offset.right - offset.left) / 2);
    // Must be computed before the edit shrinks, since it takes the edit's old right edge. Adding
    // this key leaves the reference to the edit valid, as a std::map does not move its elements.
    c[IDC_SPIN_OFFSET] = pv::Rect{offset.right - spinW, offset.top, offset.right, offset.bottom};
    offset.right -= spinW;

    // Continues the row formula with k = 9: 410 + 180 + 60 = 650.
    const int32_t applyY = Of(H, 410, 1000) + 9 * g + 60;
    c[IDC_BUTTON_MODIFY] = XYWH(25, applyY, Of(W, 92, 1000), Of(H, 4, 100));
    c[IDC_BUTTON_ALARM_APPLY] = XYWH(Of(W, 98, 1000) + 30, applyY, Of(W, 95, 1000), Of(H, 4, 100));
    c[IDC_GROUP_HISTORY] = XYWH(L + 10, Of(H, 65, 100) + 70, Of(W, 22, 100), Of(H, 35, 100));
    c[IDC_LIST_HISTORY] = XYWH(L + 11, Of(H, 68, 100) + 70, Of(W, 21, 100), Of(H, 30, 100));

    // The band under the live view runs from 970 to 1070 and so ends level with the history group.
    const int32_t groupY = Of(H, 90, 100) + 70;
    const int32_t labelY = Of(H, 95, 100) + 70;
    const int32_t editY = Of(H, 947, 1000) + 70;
    const int32_t groupH = Of(H, 10, 100);
    // With a blackbody its group and the status group share the band, 22% to 64.5% and 65% to 100%
    // of W. Without one, the status group takes the full width of the live view.
    if (in.bUseBlackbody) {
        c[IDC_GROUP_BLACKBODY] = XYWH(Of(W, 22, 100) + 20, groupY, Of(W, 425, 1000), groupH);
        c[IDC_STATIC_BB_STATUS] = XYWH(Of(W, 23, 100) + 20, labelY, Of(W, 10, 100), r);
        c[IDC_STATIC_BB_TEMP] = XYWH(Of(W, 35, 100) + 20, labelY, Of(W, 7, 100), r);
        c[IDC_EDIT_BB_TEMP] = XYWH(Of(W, 425, 1000) + 20, editY, Of(W, 5, 100), r);
        const int32_t bbButtonY = Of(H, 945, 1000) + 70;
        c[IDC_BUTTON_BB_APPLY] = XYWH(Of(W, 51, 100) + 20, bbButtonY, Of(W, 6, 100), Of(H, 3, 100));
        c[IDC_BUTTON_RESEARCH] =
            XYWH(Of(W, 575, 1000) + 20, bbButtonY, Of(W, 6, 100), Of(H, 3, 100));
        c[IDC_GROUP_STATUS] = XYWH(Of(W, 650, 1000) + 20, groupY, Of(W, 350, 1000), groupH);
        c[IDC_STATIC_ALARM_SPACE] = XYWH(Of(W, 665, 1000) + 20, labelY, Of(W, 9, 100), r);
        c[IDC_PROGRESS_ALARM] = XYWH(Of(W, 76, 100) + 20, editY, Of(W, 5, 100), r);
        c[IDC_STATIC_FACE_SPACE] = XYWH(Of(W, 83, 100) + 20, labelY, Of(W, 10, 100), r);
        c[IDC_PROGRESS_FACE] = XYWH(Of(W, 937, 1000) + 20, editY, Of(W, 5, 100), r);
    } else {
        c[IDC_GROUP_STATUS] = XYWH(Of(W, 22, 100) + 20, groupY, Of(W, 780, 1000), groupH);
        c[IDC_STATIC_ALARM_SPACE] = XYWH(Of(W, 23, 100) + 20, labelY, Of(W, 10, 100), r);
        c[IDC_PROGRESS_ALARM] = XYWH(Of(W, 33, 100) + 20, editY, Of(W, 10, 100), r);
        c[IDC_STATIC_FACE_SPACE] = XYWH(Of(W, 53, 100) + 20, labelY, Of(W, 10, 100), r);
        c[IDC_PROGRESS_FACE] = XYWH(Of(W, 64, 100) + 20, editY, Of(W, 10, 100), r);
    }
    return out;
}

void SplitLiveView(const pv::Rect& client, pv::Rect& fever, pv::Rect& real) {
    const int32_t width = client.right - client.left;
    const int32_t height = client.bottom - client.top;
    // An odd width leaves its last pixel column to neither view, which keeps both the same size.
    const int32_t half = width / 2;
    const int32_t bandH = static_cast<int32_t>(half / 1.77777);
    // For a client of 1474 x 785, half is 737, the band 414 high and its offset 185. A client too
    // low for the band gets a negative offset, so the band sticks out above and below: 800 x 100
    // gives a band of 225 at -62.
    const int32_t top = client.top + (height - bandH) / 2;
    fever = pv::Rect{client.left, top, client.left + half, top + bandH};
    real = pv::Rect{client.left + half, top, client.left + 2 * half, top + bandH};
}

// Matches these four heights exactly, with no nearest choice: 1440 or 1050 gives all zeros. The
// values stand in the struct's field order.
STRUCT_MAIN_FONTS MainFontHeights(int32_t monitorHeight) {
    switch (monitorHeight) {
        case 1080:
            return {30, 20, 20, 15, 15};
        case 900:
            return {25, 17, 17, 14, 14};
        case 768:
            return {22, 15, 15, 13, 13};
        case 720:
            return {20, 14, 14, 12, 12};
        default:
            return {};
    }
}

// The ids are filled in by position, so each list must follow the struct's field order; two
// swapped ids would still compile. The alarm-on picture is the same in both themes.
STRUCT_MAIN_IMAGES MainImages(bool darkTheme, int32_t monitorHeight) {
    using namespace res;
    if (monitorHeight == 1080) {
        return darkTheme
                   ? STRUCT_MAIN_IMAGES{kCheckDark, kFaceResetDark, kPhotoDark,  kAlarmOffDark,
                                        kAlarmOn,   kPaletteDark,   kLayoutDark, kFullModeDark}
                   : STRUCT_MAIN_IMAGES{kCheckLight, kFaceResetLight, kPhotoLight,  kAlarmOffLight,
                                        kAlarmOn,    kPaletteLight,   kLayoutLight, kFullModeLight};
    }
    return darkTheme ? STRUCT_MAIN_IMAGES{kCheckDarkSvg,    kFaceResetDarkSvg, kPhotoDarkSvg,
                                          kAlarmOffDarkSvg, kAlarmOnSvg,       kPaletteDarkSvg,
                                          kLayoutDarkSvg,   kFullModeDarkSvg}
                     : STRUCT_MAIN_IMAGES{kCheckLightSvg,    kFaceResetLightSvg, kPhotoLightSvg,
                                          kAlarmOffLightSvg, kAlarmOnSvg,        kPaletteLightSvg,
                                          kLayoutLightSvg,   kFullModeLightSvg};
}
