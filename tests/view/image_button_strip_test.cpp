#include "view/ImageButtonStrip.h"

#include <gtest/gtest.h>

namespace {

// The live view's six overlay buttons on a 1920-pixel view.
void SetUpSix(CImageButtonStrip& strip) {
    strip.m_nCount = 6;
    strip.m_nSpacing = 10;
    strip.m_nRightMargin = 0;
    strip.m_nButtonWidth = 130;
    strip.m_nButtonHeight = 60;
    strip.m_nImageWidth = 32;
    strip.m_nImageHeight = 32;
    strip.Layout(1920);
}

TEST(ImageButtonStrip, SixButtonsSitAgainstTheRightEdge) {
    CImageButtonStrip strip;
    SetUpSix(strip);
    EXPECT_EQ(strip.m_aButtons[0].m_rcButton, (pv::Rect{1085, 5, 1215, 65}));
    EXPECT_EQ(strip.m_aButtons[1].m_rcButton, (pv::Rect{1225, 5, 1355, 65}));
    EXPECT_EQ(strip.m_aButtons[5].m_rcButton, (pv::Rect{1785, 5, 1915, 65}));
    EXPECT_EQ(strip.m_aButtons[0].m_rcImage,
              (pv::Rect{1134, 19, 1166, 51}));  // 32 x 32 centred at y 35
    EXPECT_EQ(strip.m_aButtons[5].m_rcImage, (pv::Rect{1834, 19, 1866, 51}));
    // A margin moves the whole row left.
    strip.m_nRightMargin = 7;
    strip.Layout(1920);
    EXPECT_EQ(strip.m_aButtons[5].m_rcButton, (pv::Rect{1778, 5, 1908, 65}));
}

TEST(ImageButtonStrip, HoverRepaintsOnEnteringAndLeavingOnly) {
    CImageButtonStrip strip;
    SetUpSix(strip);
    struct Step {
        pv::Point pt;
        bool repaint;
        int hover;
    };
    const Step steps[] = {
        {{100, 30}, false, -1},  // outside every button
        {{1090, 30}, true, 0},   // onto button 0
        {{1200, 40}, false, 0},  // within it
        {{1214, 64}, false, 0},  // its last pixel
        {{1215, 30}, true, -1},  // right edge is outside: into the gap
        {{1800, 6}, true, 5},    // onto button 5
        {{1800, 65}, true, -1},  // bottom edge is outside
    };
    for (const Step& s : steps) {
        EXPECT_EQ(strip.OnMouseMove(s.pt), s.repaint) << s.pt.x << "," << s.pt.y;
        EXPECT_EQ(strip.m_nHover, s.hover) << s.pt.x << "," << s.pt.y;
    }
}

TEST(ImageButtonStrip, PressLeaveAndReleaseOutsideStillReportsTheButton) {
    CImageButtonStrip strip;
    SetUpSix(strip);
    EXPECT_FALSE(strip.OnLButtonUp({1090, 30})) << "no hover button";
    EXPECT_FALSE(strip.OnLButtonDown({1090, 30})) << "nothing hovered yet";
    strip.OnMouseMove({1090, 30});
    ASSERT_TRUE(strip.OnLButtonDown({1090, 30}));
    EXPECT_EQ(strip.m_nPressed, 0);
    EXPECT_TRUE(strip.m_aButtons[0].m_bPressed);
    // Leaving while held shows it hovered (one repaint), not pressed.
    EXPECT_TRUE(strip.OnMouseMove({1300, 30}));
    EXPECT_FALSE(strip.OnMouseMove({1300, 31}));
    EXPECT_TRUE(strip.m_aButtons[0].m_bHover);
    EXPECT_FALSE(strip.m_aButtons[0].m_bPressed);
    EXPECT_FALSE(strip.m_aButtons[1].m_bHover) << "the other button stays plain while one is held";
    // Back over it: pressed again.
    strip.OnMouseMove({1100, 30});
    EXPECT_TRUE(strip.m_aButtons[0].m_bPressed);
    strip.OnMouseMove({1300, 30});
    EXPECT_TRUE(strip.OnLButtonUp({1300, 30}));
    EXPECT_EQ(strip.m_nHover, 0);
    EXPECT_EQ(strip.m_nPressed, -1);
    EXPECT_FALSE(strip.m_aButtons[0].m_bHover) << "released outside";
    // Without a press, a release outside the hover button is nothing.
    EXPECT_FALSE(strip.OnLButtonUp({1300, 30}));
    strip.ResetStates();
    EXPECT_EQ(strip.m_nHover, -1);
}

}  // namespace
