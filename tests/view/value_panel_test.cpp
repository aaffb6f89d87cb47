// The value panel: its text sizes by monitor height, the sweep while the face
// detector learns, and what it shows with and without a connected camera.
#include "tests/view/live_view_support.h"

#include <algorithm>
#include <vector>

#include "camera/DetectFace.h"

namespace {

using pv::gfx::test::B;
using pv::gfx::test::G;
using pv::gfx::test::R;

TEST(ValuePanelSize, LargeTextOnlyOnAMonitorExactly1080High) {
    struct Case {
        int height;
        bool waiting;
        float size;
    } cases[] = {{1080, false, 70.0f},
                 {1080, true, 40.0f},
                 {1200, false, 45.0f},
                 {1079, true, 25.0f},
                 {0, false, 45.0f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(CDrawStaticEx::FontSize(c.height, c.waiting), c.size) << c.height;
}

// The fixture's panel (400 x 120) over its camera, Config.ini and context,
// drawn into a canvas.
class ValuePanelTest : public liveview_test::LiveViewFixture {
protected:
    static constexpr int kW = 400, kH = 120;

    void SetUp() override {
        LiveViewFixture::SetUp();
        m_context->m_clrDlgBack = 0x202020;
    }
    void Draw() { m_panel->Draw(m_canvas.target(), {0, 0, kW, kH}); }
    void SetWaiting(bool waiting) {
        m_context->GetDetectFace()->m_nState = waiting ? kDetectLearning : kDetectReady;
    }
    // Pixels of the row that differ from the background (0x202020).
    int Marked(int y, int x0 = 5, int x1 = kW - 5) const {
        const std::vector<uint32_t> px = m_canvas.Pixels();
        int n = 0;
        for (int x = x0; x < x1; ++x)
            n += px[y * kW + x] != 0xFF202020u;
        return n;
    }
    int RedPixels() const {
        const std::vector<uint32_t> px = m_canvas.Pixels();
        int n = 0;
        for (int y = 5; y < kH - 5; ++y)
            for (int x = 5; x < kW - 5; ++x) {
                const uint32_t p = px[y * kW + x];
                n += R(p) > 180 && G(p) < 60 && B(p) < 60;
            }
        return n;
    }

    pv::gfx::test::Canvas m_canvas{kW, kH};
};

TEST_F(ValuePanelTest, TheSweepRunsToTheEndAndBackOneStepPerPaint) {
    SetWaiting(true);
    int forward = 0;
    while (m_panel->m_bSweepForward && forward < 1000) {
        Draw();
        ++forward;
    }
    EXPECT_NEAR(forward, 199, 2);
    EXPECT_GE(m_panel->m_fSweepPos, 0.995f - 1e-4f);
    int back = 0;
    while (!m_panel->m_bSweepForward && back < 1000) {
        Draw();
        ++back;
    }
    EXPECT_NEAR(back, 199, 2);
    EXPECT_LE(m_panel->m_fSweepPos, 0.005f + 1e-4f);

    // The highlight lies where the sweep stood when it was drawn.
    for (int i = 0; i < 100; ++i)
        Draw();
    const float drawnAt = m_panel->m_fSweepPos - CDrawStaticEx::kSweepStep;
    const int x = static_cast<int>(drawnAt * kW);
    EXPECT_GT(Marked(60, x - 2, x + 3), 0);
    EXPECT_EQ(Marked(60, x + 40, x + 60), 0);

    // Not waiting: the sweep stays where it is.
    SetWaiting(false);
    const float pos = m_panel->m_fSweepPos;
    Draw();
    EXPECT_FLOAT_EQ(m_panel->m_fSweepPos, pos);
}

TEST_F(ValuePanelTest, TextOnlyWithAConnectedCamera) {
    SetWaiting(false);
    m_panel->m_fValue = 37.6f;
    m_panel->m_clrValue = 0x0000FF;  // red
    Draw();
    EXPECT_EQ(RedPixels(), 0);
    EXPECT_EQ(Marked(60), 0);

    m_camera->m_bConnected = 1;
    Draw();
    EXPECT_GT(RedPixels(), 100);
    // A value of 0 shows a dash whatever the colour: a short mark in the middle.
    m_panel->m_fValue = 0.0f;
    Draw();
    int dash = 0;
    for (int y = 40; y < 80; ++y)
        dash = std::max(dash, Marked(y));
    EXPECT_GT(dash, 5);
    EXPECT_LT(dash, 60);
}

}  // namespace
