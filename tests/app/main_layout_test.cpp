/*
 * Checks the main window's layout as plain arithmetic, without creating a window.
 * ComputeMainLayout takes the monitor, the client area and three flags and returns a map from
 * control id to rectangle, which the tests compare with exact places or with rules such as "inside
 * the screen" and "not overlapping". The live view's split and the choice of fonts and pictures by
 * monitor height are checked on their own.
 */
#include "app/MainLayout.h"

#include <gtest/gtest.h>

#include "app/res/PyrovantDlgTemplate.h"

namespace {

// A control that was not placed yields a rectangle that equals no real place, so a comparison with
// it fails. It is also empty and off the screen and so overlaps nothing, which is why presence is
// asked separately through controls.count.
pv::Rect At(const STRUCT_MAIN_LAYOUT& layout, uint32_t id) {
    const auto it = layout.controls.find(id);
    return it == layout.controls.end() ? pv::Rect{-1, -1, -1, -1} : it->second;
}

// Edges are half-open, so rectangles that merely touch, such as 0..10 and 10..20, do not overlap.
bool Overlap(const pv::Rect& a, const pv::Rect& b) {
    return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// Shared edges count as inside, so a control may reach right up to the screen's border.
bool Contains(const pv::Rect& outer, const pv::Rect& inner) {
    return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
           inner.bottom <= outer.bottom;
}

// Uses one rectangle for both monitor and client, as for a window that fills its monitor.
STRUCT_MAIN_LAYOUT Layout(int w, int h, bool real = true, bool blackbody = true,
                          bool full = false) {
    return ComputeMainLayout({{0, 0, w, h}, {0, 0, w, h}, real, blackbody, full});
}

}  // namespace

// The layout depends on the monitor alone: a window of any other size gets
// the same rectangles.
TEST(MainLayout, FollowsTheMonitorNotTheWindow) {
    const auto a = ComputeMainLayout({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}, true, true, false});
    // This monitor has the same size but starts at x 1920, and the client is smaller. Equal
    // results show that places do not include the monitor's own offset.
    const auto b = ComputeMainLayout({{1920, 0, 3840, 1080}, {0, 0, 800, 600}, true, true, false});
    for (const auto& [id, rect] : a.controls) {
        // These two are not held to the rule; FullHdPlaces pins them for a client as large as the
        // monitor.
        if (id == IDC_STATIC_FEVER_CAM || id == IDC_STATIC_REAL_CAM)
            continue;
        EXPECT_EQ(rect, At(b, id)) << id;
    }
    EXPECT_EQ(b.rcCaption, (pv::Rect{0, 0, 800, 40}));  // the caption bar spans the client
}

// Exact places on a full-HD monitor (W = 1890, H = 1000, row 24, gap 20).
TEST(MainLayout, FullHdPlaces) {
    const auto l = Layout(1920, 1080);
    ASSERT_TRUE(l.bValid);
    // The rectangles are written as left plus width and top plus height to keep the working
    // visible. The live view starts at 435, 10 past the value panel's right edge (10 + 415 = 425),
    // and at 180, 10 below the connection group (40 + 130 = 170).
    struct Case {
        uint32_t id;
        pv::Rect rect;
    } cases[] = {
        {IDC_LIVE_VIEW, {435, 180, 435 + 1474, 180 + 785}},
        {IDC_GROUP_CONNECTION, {10, 40, 10 + 283, 40 + 130}},
        {IDC_STATIC_FEVER_CAM, {25, 85, 275, 115}},
        {IDC_STATIC_REAL_CAM, {25, 125, 275, 155}},
        {IDC_BUTTON_FACE_RESET, {335, 90, 335 + 217, 90 + 60}},
        {IDC_BUTTON_FULL_MODE, {1658, 90, 1658 + 217, 150}},
        {IDC_VALUE_PANEL, {10, 180, 10 + 415, 280}},
        {IDC_EDIT_TEMP2, {214, 250 + 20 + 60, 214 + 75, 330 + 24}},
        {IDC_STATIC_FACE_COLOR, {25, 270 + 40 + 60, 25 + 179, 370 + 24}},
        {IDC_BUTTON_MODIFY, {25, 410 + 180 + 60, 25 + 173, 650 + 40}},
        {IDC_LIST_HISTORY, {11, 750, 11 + 396, 1050}},
        {IDC_PROGRESS_FACE, {1790, 1017, 1790 + 94, 1017 + 24}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(At(l, c.id), c.rect) << c.id;
    EXPECT_EQ(l.rcCaption, (pv::Rect{0, 0, 1920, 40}));
}

// On each monitor size every placed control lies on the monitor, the side
// panels never run into the live view, and the rows of the alarm panel never
// overlap each other.
TEST(MainLayout, EveryMonitorKeepsPanelsApart) {
    // With the two model flags these give 12 layouts, all checked by the same lines; the trace
    // below names the one that failed.
    const std::pair<int, int> monitors[] = {{1920, 1080}, {1280, 720}, {1024, 600}};
    for (const auto& [w, h] : monitors) {
        for (bool real : {true, false}) {
            for (bool blackbody : {true, false}) {
                SCOPED_TRACE(::testing::Message()
                             << w << "x" << h << " real " << real << " blackbody " << blackbody);
                const auto l = Layout(w, h, real, blackbody);
                ASSERT_TRUE(l.bValid);
                const pv::Rect screen{0, 0, w, h};
                for (const auto& [id, rect] : l.controls) {
                    EXPECT_TRUE(Contains(screen, rect)) << id;
                    // Being contained is not enough, since a rectangle of zero width also lies on
                    // the screen.
                    EXPECT_FALSE(rect.IsEmpty()) << id;
                }
                const pv::Rect live = At(l, IDC_LIVE_VIEW);
                for (uint32_t id : {IDC_VALUE_PANEL, IDC_GROUP_ALARM, IDC_GROUP_HISTORY,
                                    IDC_LIST_HISTORY, IDC_GROUP_CONNECTION, IDC_GROUP_STATUS})
                    EXPECT_FALSE(Overlap(live, At(l, id))) << id;
                // Listed from top to bottom. As none of them is empty, comparing neighbours is
                // enough: if each row ends before the next begins, no two can overlap. A new row
                // has to go in at its place in this order.
                const uint32_t rows[] = {IDC_BUTTON_COLOR,    IDC_CHECK_SOUND,
                                         IDC_EDIT_SOUND_FILE, IDC_BUTTON_TEST_PLAY,
                                         IDC_CHECK_DIGITAL1,  IDC_CHECK_DIGITAL2,
                                         IDC_EDIT_OFFSET,     IDC_BUTTON_MODIFY};
                for (size_t i = 0; i + 1 < std::size(rows); ++i)
                    EXPECT_LE(At(l, rows[i]).bottom, At(l, rows[i + 1]).top) << rows[i];
                // Top buttons sit side by side inside their group.
                const pv::Rect group = At(l, IDC_GROUP_TOP_BUTTONS);
                EXPECT_TRUE(Contains(group, At(l, IDC_BUTTON_FULL_MODE)));
                EXPECT_FALSE(Overlap(At(l, IDC_BUTTON_FACE_RESET), At(l, IDC_BUTTON_PHOTO)));
                // Model-dependent controls are placed only when the model has them.
                EXPECT_EQ(l.controls.count(IDC_BUTTON_LAYOUT), real ? 1u : 0u);
                EXPECT_EQ(l.controls.count(IDC_STATIC_REAL_CAM), real ? 1u : 0u);
                EXPECT_EQ(l.controls.count(IDC_GROUP_BLACKBODY), blackbody ? 1u : 0u);
                // Both captions are tested against the alarm's progress bar between them.
                EXPECT_FALSE(Overlap(At(l, IDC_STATIC_ALARM_SPACE), At(l, IDC_PROGRESS_ALARM)));
                EXPECT_FALSE(Overlap(At(l, IDC_PROGRESS_ALARM), At(l, IDC_STATIC_FACE_SPACE)));
                // The spin gives way inside its edit's row.
                EXPECT_EQ(At(l, IDC_EDIT_OFFSET).right, At(l, IDC_SPIN_OFFSET).left);
            }
        }
    }
}

TEST(MainLayout, FullViewAndEmptyMonitor) {
    const auto full = ComputeMainLayout({{0, 0, 1280, 720}, {0, 0, 1280, 720}, true, true, true});
    // In full view the other controls are missing from the map, not merely empty. The assertion
    // stops the test if anything else is placed.
    ASSERT_EQ(full.controls.size(), 1u);
    EXPECT_EQ(At(full, IDC_LIVE_VIEW), (pv::Rect{0, 0, 1280, 720}));
    // An empty monitor makes the layout invalid even though the client has a usable size.
    EXPECT_FALSE(ComputeMainLayout({{0, 0, 0, 0}, {0, 0, 800, 600}, true, true, false}).bValid);
}

TEST(MainLayout, LiveViewSplitsIntoTwoBands) {
    pv::Rect fever, real;
    // Each picture gets half the width, 1474 / 2 = 737. The height 414 matches 16:9 (737 * 9 / 16
    // = 414.56, fraction dropped), and (785 - 414) / 2 = 185 centres the band vertically.
    SplitLiveView({0, 0, 1474, 785}, fever, real);
    EXPECT_EQ(fever, (pv::Rect{0, 185, 737, 185 + 414}));
    EXPECT_EQ(real, (pv::Rect{737, 185, 1474, 185 + 414}));
}

TEST(MainLayout, FontsAndPicturesByMonitorHeight) {
    // The five numbers are in the order of the struct's fields. Sizes shrink with the monitor down
    // to 720, while 600 yields zeros throughout.
    struct Case {
        int height;
        STRUCT_MAIN_FONTS fonts;
    } cases[] = {{1080, {30, 20, 20, 15, 15}},
                 {900, {25, 17, 17, 14, 14}},
                 {768, {22, 15, 15, 13, 13}},
                 {720, {20, 14, 14, 12, 12}},
                 {600, {0, 0, 0, 0, 0}}};
    for (const auto& c : cases) {
        const auto f = MainFontHeights(c.height);
        EXPECT_EQ(f.nGroup, c.fonts.nGroup) << c.height;
        EXPECT_EQ(f.nButton, c.fonts.nButton) << c.height;
        EXPECT_EQ(f.nInfo, c.fonts.nInfo) << c.height;
        EXPECT_EQ(f.nLabel, c.fonts.nLabel) << c.height;
        EXPECT_EQ(f.nList, c.fonts.nList) << c.height;
    }
    EXPECT_EQ(MainImages(true, 1080).nFaceReset, 214u);
    EXPECT_EQ(MainImages(false, 1080).nPhoto, 163u);
    EXPECT_EQ(MainImages(true, 600).nCheck, 304u);
    EXPECT_EQ(MainImages(false, 720).nFullMode, 295u);
    // Compares two results instead of a fixed number: at this height the first argument must make
    // no difference to nAlarmOn.
    EXPECT_EQ(MainImages(false, 720).nAlarmOn, MainImages(true, 720).nAlarmOn);
}
