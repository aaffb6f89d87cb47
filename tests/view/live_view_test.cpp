// The live view's layouts and paints: the 16:9 bands, the view rectangles of
// each display type, the images where they belong, the status screens (with
// and without a first frame), the no-frame rule and a stream that resumes,
// and the frame pool's hand-back.
#include "tests/view/live_view_support.h"

#include <algorithm>

namespace liveview_test {
namespace {

TEST(LiveViewBands, HalvesOfTheClientAt16To9) {
    struct Case {
        pv::Rect client, left, right;
    } cases[] = {
        {{0, 0, 1600, 900}, {0, 225, 800, 675}, {800, 225, 1600, 675}},
        {{0, 0, 1601, 901}, {0, 225, 800, 675}, {800, 225, 1601, 675}},
        // 1.77777 rather than 16 / 9: 1000 / 1.77777 is 562.5 and truncates.
        {{0, 0, 2000, 1000}, {0, 219, 1000, 781}, {1000, 219, 2000, 781}},
        {{10, 20, 1610, 920}, {10, 245, 810, 695}, {810, 245, 1610, 695}},
    };
    for (const Case& c : cases) {
        pv::Rect left, right;
        CDrawEx::GetBands(c.client, left, right);
        EXPECT_EQ(left, c.left) << c.client.right;
        EXPECT_EQ(right, c.right) << c.client.right;
    }
}

TEST_F(LiveViewFixture, EachDisplayTypeSetsBothViewsAndTheIsothermBar) {
    const pv::Rect client{0, 0, kClientW, kClientH}, left{0, 225, 800, 675},
        right{800, 225, 1600, 675}, pip = CDrawEx::kDefaultPip, none{0, 0, 0, 0};
    struct Case {
        int type;
        pv::Rect thermal, visible, viewThermal, viewVisible, bar;
    } cases[] = {
        {DISPLAY_SIDE_BY_SIDE, left, right, left, right, {710, 255, 730, 645}},
        {DISPLAY_THERMAL_PIP, client, pip, client, pip, {1510, 30, 1530, 870}},
        {DISPLAY_REAL_PIP, pip, client, pip, client, {1510, 30, 1530, 870}},  // bar stays
        // No visible image, yet the visible view gets the right band.
        {DISPLAY_THERMAL_ONLY, client, none, client, right, {1510, 30, 1530, 870}},
        {DISPLAY_REAL_ONLY, none, client, left, client, {1510, 30, 1530, 870}},
    };
    for (const Case& c : cases) {
        m_record.nDisplayType = c.type;
        m_view->UpdateLayout();
        pv::Rect thermal, visible;
        m_view->GetViewRect(thermal, true);
        m_view->GetViewRect(visible, false);
        EXPECT_EQ(thermal, c.thermal) << c.type;
        EXPECT_EQ(visible, c.visible) << c.type;
        EXPECT_EQ(pv::Rect(m_record.viewFever.rcView), c.viewThermal) << c.type;
        EXPECT_EQ(pv::Rect(m_record.viewReal.rcView), c.viewVisible) << c.type;
        EXPECT_EQ(m_view->GetIsothermBarRect(), c.bar) << c.type;
        EXPECT_EQ(m_bar.m_rcBar, c.bar) << c.type;
    }
    // In full view the bar of the full-client layouts starts 100 lower.
    m_context->m_bFullView = true;
    m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
    m_view->UpdateLayout();
    EXPECT_EQ(m_view->GetIsothermBarRect(), (pv::Rect{1510, 130, 1530, 870}));
    EXPECT_FLOAT_EQ(m_record.viewFever.fScaleX, 10.0f);
    EXPECT_FLOAT_EQ(m_record.viewFever.fScaleY, 7.5f);
}

TEST_F(LiveViewFixture, EachDisplayTypeDrawsTheImagesInTheirRectangles) {
    const uint32_t black = 0xFF000000u;
    struct Probe {
        int x, y;
        uint32_t colour;
    };
    struct Case {
        int type;
        std::vector<Probe> probes;
    } cases[] = {
        {DISPLAY_SIDE_BY_SIDE,
         {{400, 450, kThermalRed},
          {1200, 450, kVisibleGreen},
          {400, 100, black},
          {1200, 800, black}}},
        {DISPLAY_THERMAL_PIP,
         {{800, 450, kThermalRed}, {246, 222, kVisibleGreen}, {150, 200, black}}},
        {DISPLAY_REAL_PIP, {{800, 450, kVisibleGreen}, {246, 222, kThermalRed}, {150, 200, black}}},
        {DISPLAY_THERMAL_ONLY, {{800, 450, kThermalRed}, {246, 222, kThermalRed}}},
        {DISPLAY_REAL_ONLY, {{800, 450, kVisibleGreen}, {246, 222, kVisibleGreen}}},
    };
    for (const Case& c : cases) {
        m_record.nDisplayType = c.type;
        m_view->UpdateLayout();
        QueueFrame();
        PublishVisible();
        Paint();
        Save("layout" + std::to_string(c.type));
        for (const Probe& p : c.probes)
            EXPECT_EQ(m_view->Pixel(p.x, p.y), p.colour) << c.type << " at " << p.x << "," << p.y;
    }
    // The PIP frame turns red while the pointer is over the PIP.
    m_record.nDisplayType = DISPLAY_THERMAL_PIP;
    m_view->UpdateLayout();
    m_probe->SetPipHover(true);
    Paint();
    EXPECT_EQ(m_view->Pixel(200, 150), 0xFFFF0000u);
}

// Pixels of white text in the band of rows.
int WhitePixels(const TestView& view, const pv::Rect& area) {
    int n = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const uint32_t p = view.Pixel(x, y);
            n += R(p) > 200 && G(p) > 200 && B(p) > 200;
        }
    return n;
}

TEST_F(LiveViewFixture, StatusScreensAreDrawnWithoutAFirstFrame) {
    const pv::Rect centre{500, 420, 1100, 480}, leftCentre{100, 420, 700, 480};
    struct Case {
        int viewState, feverState;
        pv::Rect textArea;
        bool spinner;
        const char* name;
    } cases[] = {
        {VIEW_STATE_WAITING, FEVER_STATE_DELIVERING, centre, true, "waiting"},
        {VIEW_STATE_NO_MATCHING_INFO, FEVER_STATE_DELIVERING, centre, false, "nomatching"},
        {VIEW_STATE_NO_CAMERA, FEVER_STATE_DELIVERING, centre, false, "nocamera"},
        // A failed first connect: the forced side-by-side layout shows it.
        {VIEW_STATE_RUNNING, FEVER_STATE_CONNECT_FAIL, leftCentre, false, "connectfail"},
    };
    for (const Case& c : cases) {
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
        m_view->m_nViewState = c.viewState;
        m_view->m_nFeverState = c.feverState;
        Paint();
        Save(c.name);
        ASSERT_EQ(m_probe->CurFrame(), nullptr);
        EXPECT_GT(WhitePixels(*m_view, c.textArea), 50) << c.name;
        // The spinner's dots a quarter turn round its pivot (850, 550), in
        // the highlight colour; its start (800, 500) is nearly transparent.
        const uint32_t dot = m_view->Pixel(850, 550);
        if (c.spinner) {
            EXPECT_GT(std::max({R(dot), G(dot), B(dot)}), 60) << std::hex << dot;
            const uint32_t start = m_view->Pixel(800, 497);
            EXPECT_LT(std::max({R(start), G(start), B(start)}), 40) << std::hex << start;
        } else {
            EXPECT_EQ(dot, 0xFF000000u) << c.name;
        }
    }
    EXPECT_EQ(m_record.nDisplayType, DISPLAY_SIDE_BY_SIDE);
}

TEST_F(LiveViewFixture, TheSpinnerTurnsFiveDegreesPerPaint) {
    m_view->m_nViewState = VIEW_STATE_WAITING;
    Paint();
    EXPECT_FLOAT_EQ(m_probe->SpinnerAngle(), 5.0f);
    Paint();
    EXPECT_FLOAT_EQ(m_probe->SpinnerAngle(), 10.0f);
}

TEST_F(LiveViewFixture, CamerasThatDoNotDeliverShowTheirLastImageDimmed) {
    QueueFrame();
    PublishVisible();
    Paint();
    m_view->m_nFeverState = FEVER_STATE_GIVE_UP;
    m_view->m_nRealState = REAL_STATE_GIVE_UP;
    Paint();
    Save("covers");
    // 0xC0 under a cover of 0.8 (thermal) and 0.7 (visible) black.
    EXPECT_NEAR(R(m_view->Pixel(100, 300)), 0xC0 * 0.2, 3);
    EXPECT_NEAR(G(m_view->Pixel(900, 300)), 0xC0 * 0.3, 3);
    EXPECT_GT(WhitePixels(*m_view, {100, 420, 700, 480}), 50);
    EXPECT_GT(WhitePixels(*m_view, {900, 420, 1500, 480}), 50);
}

TEST_F(LiveViewFixture, AThermalStreamSilentForFiveSecondsIsShownSoAndComesBackWhenItResumes) {
    QueueFrame();
    PublishVisible();
    Paint();
    m_now += CDrawEx::kNoFrameMs;
    m_view->m_dwRealFrameTick = m_now;
    Paint();
    EXPECT_EQ(m_view->m_nFeverState, FEVER_STATE_DELIVERING);
    EXPECT_EQ(R(m_view->Pixel(100, 300)), 0xC0);

    m_now += 1;
    m_view->m_dwRealFrameTick = m_now;
    Paint();
    Save("noframe");
    EXPECT_EQ(m_view->m_nFeverState, FEVER_STATE_NO_FRAME);
    EXPECT_NEAR(R(m_view->Pixel(100, 300)), 0xC0 * 0.2, 3);

    // The stream resumes without a reconnect.
    m_now += 20000;
    m_view->m_dwRealFrameTick = m_now;
    QueueFrame();
    Paint();
    EXPECT_EQ(m_view->m_nFeverState, FEVER_STATE_DELIVERING);
    EXPECT_EQ(R(m_view->Pixel(100, 300)), 0xC0);
}

TEST_F(LiveViewFixture, ASilentThermalStreamShowsItsNoticeWithoutAnyOtherRepaint) {
    m_view->ShowWindow(true);
    QueueFrame();
    PublishVisible();
    Paint();
    pv::kit::Application::ProcessEvents();
    // Nothing invalidates the view any more: only the frame watch sees the silence.
    m_now += CDrawEx::kNoFrameMs + 1;
    m_view->m_dwRealFrameTick = m_now;
    m_probe->WatchFrames();
    pv::kit::Application::ProcessEvents();
    EXPECT_EQ(m_view->m_nFeverState, FEVER_STATE_NO_FRAME);
    EXPECT_NEAR(R(m_view->Pixel(100, 300)), 0xC0 * 0.2, 3);
}

TEST_F(LiveViewFixture, AVisibleStreamSilentForFiveSecondsComesBackWithItsNextFrame) {
    QueueFrame();
    PublishVisible();
    Paint();
    m_now += CDrawEx::kNoFrameMs + 1;
    m_view->m_dwFeverFrameTick = m_now;
    Paint();
    EXPECT_EQ(m_view->m_nRealState, REAL_STATE_NO_FRAME);
    m_now += 100;
    Paint();
    EXPECT_EQ(m_view->m_nRealState, REAL_STATE_NO_FRAME);
    PublishVisible();
    Paint();
    EXPECT_EQ(m_view->m_nRealState, REAL_STATE_DELIVERING);
    EXPECT_EQ(G(m_view->Pixel(900, 300)), 0xC0);
}

TEST_F(LiveViewFixture, OnlyTheSideBySideLayoutWatchesForSilence) {
    m_record.nDisplayType = DISPLAY_THERMAL_ONLY;
    m_view->UpdateLayout();
    QueueFrame();
    Paint();
    m_now += 60000;
    Paint();
    EXPECT_EQ(m_view->m_nFeverState, FEVER_STATE_DELIVERING);
    EXPECT_EQ(R(m_view->Pixel(800, 300)), 0xC0);
}

TEST_F(LiveViewFixture, FramesGoBackToThePoolAndAReallocatedPoolDropsTheFrameOnShow) {
    for (int i = 0; i < 3; ++i) {
        QueueFrame();
        Paint();
    }
    // The isotherm bar reads the level table of the frame on show.
    EXPECT_EQ(m_bar.m_pLevelTable, m_probe->CurFrame()->pLevelTemp);
    // One frame on show, the others free again.
    EXPECT_EQ(m_pool->GetFeverFreeCount(), kPoolFrameCount - 1u);
    EXPECT_NE(m_probe->CurFrame(), nullptr);
    {
        CLockGuard guard(&m_camera->m_lockFrame);
        EXPECT_EQ(m_camera->m_pCurrentFrame, m_probe->CurFrame());
    }
    // A repaint without a new frame draws the one on show again.
    STRUCT_IR_FRAME* shown = m_probe->CurFrame();
    Paint();
    EXPECT_EQ(m_probe->CurFrame(), shown);

    m_pool->Allocate(true);
    Paint();
    EXPECT_EQ(m_probe->CurFrame(), nullptr);
    EXPECT_EQ(m_pool->GetFeverFreeCount(), static_cast<size_t>(kPoolFrameCount));
}

}  // namespace
}  // namespace liveview_test
