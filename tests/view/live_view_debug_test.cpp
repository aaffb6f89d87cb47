// The DEBUG_VIEW overlay of the live view: panels, graphs, detector images
// and the pixel marker where they belong in each set-up, the paint rate under
// a steady clock, the lengths of the three histories and the double click
// that chooses the debug pixel.
#include "tests/view/live_view_support.h"

#include <QCoreApplication>
#include <functional>

#define QTEST_QPA_MOUSE_HANDLING
#include <QTest>

namespace liveview_test {
namespace {

constexpr uint8_t kGreyBackground = 0x40, kGreyDetect = 0x80, kGreyMask = 0xC0;

bool IsWhite(uint32_t p) {
    return R(p) > 220 && G(p) > 220 && B(p) > 220;
}
bool IsRed(uint32_t p) {
    return R(p) > 200 && G(p) < 60 && B(p) < 60;
}
bool IsYellow(uint32_t p) {
    return R(p) > 200 && G(p) > 200 && B(p) < 80;
}
bool IsPink(uint32_t p) {
    return R(p) > 200 && G(p) > 150 && G(p) < 215 && B(p) > 160 && B(p) < 225;
}
bool IsBlue(uint32_t p) {
    return R(p) < 60 && G(p) < 60 && B(p) > 200;
}

class DebugTest : public LiveViewFixture {
protected:
    void SetUp() override {
        LiveViewFixture::SetUp();
        m_config->m_nDebugView = 1;
        m_context->m_bUseBlackbody = true;
        SetType(DISPLAY_SIDE_BY_SIDE);  // bands (0, 225, 800, 675) and (800, 225, 1600, 675)
        PublishVisible();
        // Shown once, so the double clicks reach it; nothing asks it to
        // repaint afterwards, so every paint below is the test's own.
        m_view->ShowWindow(true);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_view->Widget()));
    }
    void SetType(int type) {
        m_record.nDisplayType = type;
        m_view->UpdateLayout();
    }
    // A frame with the detector's images, the blackbody reading in region
    // slot 2 and the same measured temperature everywhere.
    void QueueDebugFrame(float blackbody, float temp) {
        STRUCT_IR_FRAME* f = m_pool->GetFeverWriteBuffer();
        ASSERT_NE(f, nullptr);
        const size_t n = static_cast<size_t>(kImageW) * kImageH;
        std::fill(f->pPaletted, f->pPaletted + n, kThermalRed);
        std::fill(f->pBackground, f->pBackground + n, kGreyBackground);
        std::fill(f->pDetect, f->pDetect + n, kGreyDetect);
        std::fill(f->pMask, f->pMask + n, kGreyMask);
        std::fill(f->pMeasuredTemp, f->pMeasuredTemp + n, temp);
        f->roiStats[2].fMax = blackbody;
        f->bIsotherm = 0;
        f->nTargetCount = 0;
        m_pool->PushFeverReadBuffer(f);
    }
    // Frames with rising readings, one paint each, 40 ms apart.
    void PaintFrames(int count, float mean = 36.4f) {
        for (int i = 0; i < count; ++i) {
            m_record.fListMeanTemp = mean == 0.0f ? 0.0f : mean + 0.01f * static_cast<float>(i % 7);
            QueueDebugFrame(34.0f + 0.2f * static_cast<float>(i % 5),
                            36.0f + 0.1f * static_cast<float>(i % 3));
            Paint();
            m_now += 40;
        }
    }
    // The repaint that the last picture asked for runs first, so that it
    // takes no reading of the new pixel.
    void DoubleClick(int x, int y) {
        QCoreApplication::processEvents();
        QTest::mouseDClick(m_view->Widget()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                           QPoint(x, y));
    }
    int Count(const pv::Rect& r, const std::function<bool(uint32_t)>& is) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x)
                n += is(m_view->Pixel(x, y)) ? 1 : 0;
        return n;
    }
    // Grey level of an image box's centre (the images are plain grey).
    int GreyAt(int x, int y) const { return G(m_view->Pixel(x, y)); }
};

TEST_F(DebugTest, SideBySideOverlayWithEveryPart) {
    DoubleClick(400, 450);  // thermal pixel (80, 60)
    PaintFrames(12);
    Save("debug_side_by_side");

    // Detector images above the thermal band, 300 wide, 10 apart, white frames.
    EXPECT_EQ(GreyAt(150, 112), kGreyBackground);
    EXPECT_EQ(GreyAt(460, 112), kGreyDetect);
    EXPECT_EQ(GreyAt(700, 112), kGreyMask);
    EXPECT_GT(Count({298, 100, 302, 101}, IsWhite), 0);
    EXPECT_GT(Count({308, 100, 312, 101}, IsWhite), 0);
    // The thermal panel: the band's image dimmed by half under white text.
    EXPECT_NEAR(R(m_view->Pixel(225, 640)), 0xC0 / 2, 4);
    EXPECT_GT(Count({0, 630, 230, 900}, IsWhite), 300);
    EXPECT_EQ(Count({240, 700, 480, 890}, IsWhite), 0);
    // The visible panel at the foot of the visible band.
    EXPECT_GT(Count({800, 850, 1000, 900}, IsWhite), 50);
    // Blackbody graph below the thermal band, at its right: a white line in the plot.
    EXPECT_GT(Count({555, 697, 775, 876}, IsWhite), 20);
    // Mean graph at the top right, its line red; the mean text in yellow left of it.
    EXPECT_GT(Count({1355, 22, 1575, 200}, IsRed), 20);
    EXPECT_GT(Count({1110, 0, 1290, 120}, IsYellow), 50);
    // Pixel graph above the visible band (its left part under the third image).
    EXPECT_GT(Count({925, 22, 1075, 200}, IsWhite), 20);
    // Face-search margin (50, 30 in) in yellow on the thermal image, and the
    // pixel's blue cross.
    EXPECT_GT(Count({395, 336, 405, 339}, IsYellow), 5);
    EXPECT_GT(Count({249, 400, 252, 500}, IsYellow), 20);
    EXPECT_GT(Count({388, 448, 412, 453}, IsBlue), 15);
}

TEST_F(DebugTest, WithoutAVisibleCamera) {
    m_context->m_bUseRealCam = false;
    SetType(DISPLAY_THERMAL_ONLY);  // R1 the client, R2 the PIP
    struct Case {
        bool blackbody;
        pv::Rect pixelGraph;  // interior of the plot
        bool pinkText;
    } cases[] = {
        // With the blackbody its graph sits at (1, 490), the pixel graph 310
        // to its right, and the mean text is empty.
        {true, {365, 512, 585, 668}, false},
        {false, {55, 512, 275, 668}, true},
    };
    for (const Case& c : cases) {
        m_context->m_bUseBlackbody = c.blackbody;
        DoubleClick(800, 450);
        PaintFrames(8);
        Save(c.blackbody ? "debug_no_visible_blackbody" : "debug_no_visible");
        EXPECT_EQ(GreyAt(151, 800), kGreyBackground) << c.blackbody;
        EXPECT_EQ(GreyAt(461, 800), kGreyDetect);
        EXPECT_EQ(GreyAt(771, 800), kGreyMask);
        EXPECT_GT(Count(c.pixelGraph, IsWhite), 20) << c.blackbody;
        if (c.blackbody) {
            EXPECT_GT(Count({55, 512, 275, 668}, IsWhite), 20);
        }
        EXPECT_EQ(Count({1020, 0, 1300, 150}, IsPink) > 50, c.pinkText) << c.blackbody;
        EXPECT_EQ(Count({1020, 0, 1300, 150}, IsYellow), 0);
        // The thermal panel at the top left.
        EXPECT_GT(Count({0, 0, 230, 270}, IsWhite), 300);
    }
}

TEST_F(DebugTest, OnlyFramesAndAxesWithoutMeanOrPixel) {
    // No double click yet and a list mean of 0: the mean box keeps its frame
    // and axes, with no line and no text; no marker, no pixel graph.
    PaintFrames(6, 0.0f);
    Save("debug_no_mean_no_pixel");
    EXPECT_GT(Count({1349, 20, 1352, 200}, IsWhite), 150);  // the mean graph's axis
    EXPECT_EQ(Count({1355, 22, 1575, 200}, IsRed), 0);
    EXPECT_EQ(Count({1355, 100, 1575, 200}, IsWhite), 0);  // below the logo
    EXPECT_EQ(Count({1070, 0, 1290, 225}, IsYellow), 0);
    EXPECT_EQ(Count({925, 0, 1100, 225}, IsWhite), 0);
    EXPECT_EQ(Count({0, 225, 1600, 675}, IsBlue), 0);
    EXPECT_TRUE(m_probe->MeanHistory().empty());

    // With a visible camera the overlay shows only side by side.
    SetType(DISPLAY_THERMAL_PIP);
    PaintFrames(1);
    EXPECT_NE(GreyAt(150, 112), kGreyBackground);
    EXPECT_EQ(Count({0, 630, 230, 900}, IsWhite), 0);
    // Without DEBUG_VIEW nothing of it.
    SetType(DISPLAY_SIDE_BY_SIDE);
    m_config->m_nDebugView = 0;
    PaintFrames(1);
    EXPECT_NE(GreyAt(150, 112), kGreyBackground);
}

TEST_F(DebugTest, PaintRateCountsEveryPaintOfASecond) {
    QueueDebugFrame(34.0f, 36.0f);
    struct Case {
        uint32_t stepMs;
        int paints;
        int rate;
    } cases[] = {{40, 60, 25}, {100, 25, 10}, {1000, 3, 1}, {40, 60, 25}};
    for (const Case& c : cases) {
        for (int i = 0; i < c.paints; ++i) {
            Paint();
            m_now += c.stepMs;
        }
        EXPECT_EQ(m_probe->DrawFps(), c.rate) << c.stepMs;
    }
}

TEST_F(DebugTest, HistoriesKeepTheirLastReadings) {
    DoubleClick(400, 450);
    for (int i = 0; i < 130; ++i) {
        m_record.fListMeanTemp = 30.0f + static_cast<float>(i);
        QueueDebugFrame(static_cast<float>(i + 1), 20.0f + static_cast<float>(i));
        Paint();
    }
    struct Case {
        const char* name;
        const std::vector<float>& history;
        size_t length;
        float oldest, newest;
    } cases[] = {
        {"blackbody", m_probe->BlackbodyHistory(), 50, 81.0f, 130.0f},
        {"mean", m_probe->MeanHistory(), 100, 60.0f, 159.0f},
        {"pixel", m_probe->PixelHistory(), 50, 100.0f, 149.0f},
    };
    for (const Case& c : cases) {
        ASSERT_EQ(c.history.size(), c.length) << c.name;
        EXPECT_EQ(c.history.front(), c.oldest) << c.name;
        EXPECT_EQ(c.history.back(), c.newest) << c.name;
    }
    // A new double click restarts the pixel's history and its range.
    DoubleClick(600, 600);
    QueueDebugFrame(1.0f, 25.5f);
    Paint();
    EXPECT_EQ(m_probe->PixelHistory(), std::vector<float>{25.5f});
    EXPECT_EQ(m_probe->PixelMin(), 25.5f);
    EXPECT_EQ(m_probe->PixelMax(), 25.5f);
}

TEST_F(DebugTest, DoubleClickChoosesAPixelOfTheThermalImage) {
    struct Case {
        int type;
        pv::Point click, pixel;
    } cases[] = {
        {DISPLAY_SIDE_BY_SIDE, {400, 450}, {80, 60}},
        {DISPLAY_SIDE_BY_SIDE, {0, 225}, {0, 0}},
        {DISPLAY_SIDE_BY_SIDE, {799, 674}, {159, 119}},
        // Beside the thermal image: the choice stays.
        {DISPLAY_SIDE_BY_SIDE, {1200, 450}, {159, 119}},
        {DISPLAY_SIDE_BY_SIDE, {400, 100}, {159, 119}},
        {DISPLAY_SIDE_BY_SIDE, {400, 675}, {159, 119}},
        // The thermal image in the PIP (scale 1.2).
        {DISPLAY_REAL_PIP, {247, 223}, {80, 60}},
        {DISPLAY_REAL_PIP, {100, 100}, {80, 60}},
        {DISPLAY_THERMAL_ONLY, {15, 14}, {1, 1}},
    };
    EXPECT_EQ(m_probe->DebugPixel(), (pv::Point{-1, -1}));
    for (const Case& c : cases) {
        SetType(c.type);
        DoubleClick(c.click.x, c.click.y);
        EXPECT_EQ(m_probe->DebugPixel(), c.pixel)
            << c.type << ": " << c.click.x << "," << c.click.y;
    }
    m_config->m_nDebugView = 0;
    DoubleClick(400, 450);
    EXPECT_EQ(m_probe->DebugPixel(), (pv::Point{1, 1}));
}

}  // namespace
}  // namespace liveview_test
