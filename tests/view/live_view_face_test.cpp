// Faces on the live view: box colours by the band, labels above and below,
// tracking that keeps a box steady, the border rule and the held value, the
// value panel, the face job, and the steps that run once per newly taken
// frame (never on a repaint) and end by themselves once frames stop.
#include <atomic>
#include <memory>
#include <thread>

#include "tests/view/live_view_support.h"

namespace liveview_test {
namespace {

constexpr uint32_t kRed = 0xFFFF0000u;   // ABOVE_FACE_COLOR 0x0000FF
constexpr uint32_t kBlue = 0xFF0000FFu;  // 0xFF0000, outside the band
constexpr uint32_t kGrey = 0xFF404040u;

class FaceTest : public LiveViewFixture {
protected:
    void SetUp() override {
        LiveViewFixture::SetUp();
        m_record.imageConfig.ALARM = 1;
        m_record.nDisplayType = DISPLAY_THERMAL_ONLY;  // scale 10 x 7.5
        m_view->UpdateLayout();
    }
    // A band face held past the threshold (1000 ms): the alarm is on.
    void RaiseAlarm() {
        QueueFrame({Face({60, 40, 100, 80}, 37.8f)});
        Paint();
        m_now += 1001;
        QueueFrame({Face({60, 40, 100, 80}, 37.8f)});
        Paint();
    }
    // Near-white pixels (label text) inside r of the view.
    int WhiteIn(const pv::Rect& r) const {
        int n = 0;
        for (int y = r.top; y < r.bottom; ++y)
            for (int x = r.left; x < r.right; ++x) {
                const uint32_t p = m_view->Pixel(x, y);
                n += R(p) > 200 && G(p) > 200 && B(p) > 200;
            }
        return n;
    }
    // The colour of a box edge within 2 pixels of (viewX, viewY) on the grey frame.
    uint32_t EdgeColour(int viewX, int viewY) const {
        for (int x = viewX - 2; x <= viewX + 2; ++x) {
            const uint32_t p = m_view->Pixel(x, viewY);
            if (p != kGrey)
                return p;
        }
        return kGrey;
    }
};

TEST_F(FaceTest, BoxColoursFollowTheBandWithItsUpperBoundOutside) {
    struct Case {
        float temp;
        uint32_t colour;
    } cases[] = {{37.5f, kRed}, {37.8f, kRed}, {38.0f, kBlue}, {38.1f, kBlue}, {37.0f, kBlue}};
    for (const Case& c : cases) {
        QueueFrame({Face({60, 40, 100, 80}, c.temp)}, kGrey);
        Paint();
        EXPECT_EQ(EdgeColour(600, 450), c.colour) << c.temp;
    }
    // The alarm switch off: every box outside the band colour.
    m_record.imageConfig.ALARM = 0;
    QueueFrame({Face({60, 40, 100, 80}, 37.8f)}, kGrey);
    Paint();
    Save("faces_alarm_off");
    EXPECT_EQ(EdgeColour(600, 450), kBlue);
}

TEST_F(FaceTest, LabelsAlternateAboveAndBelowTheirBoxes) {
    QueueFrame({Face({60, 40, 80, 60}, 37.0f), Face({100, 40, 120, 60}, 37.0f)}, kGrey);
    Paint();
    Save("labels");
    // Face 0 at view (600..800, 300..450): label above; face 1 (1000..1200): below.
    EXPECT_GT(WhiteIn({655, 270, 745, 300}), 10);
    EXPECT_EQ(WhiteIn({655, 452, 745, 480}), 0);
    EXPECT_GT(WhiteIn({1055, 452, 1145, 480}), 10);
    EXPECT_EQ(WhiteIn({1055, 270, 1145, 298}), 0);
}

TEST_F(FaceTest, AThermalPipShowsBoxesWithoutLabelsAndTheVisibleOnlyLayoutNoThermalBoxes) {
    // Layout 5: the thermal image in the PIP (150, 150, 342, 294), scale 1.2;
    // the face (60, 40, 100, 80) at (222, 198, 270, 246).
    m_record.nDisplayType = DISPLAY_REAL_PIP;
    m_view->UpdateLayout();
    QueueFrame({Face({60, 40, 100, 80}, 37.0f)}, kGrey);
    Paint();
    Save("thermal_pip");
    EXPECT_EQ(EdgeColour(222, 222), kBlue);
    EXPECT_EQ(WhiteIn({200, 160, 292, 197}), 0);
    // Layout 7: no thermal image, no thermal box.
    m_record.nDisplayType = DISPLAY_REAL_ONLY;
    m_view->UpdateLayout();
    QueueFrame({Face({60, 40, 100, 80}, 37.0f)}, kGrey);
    Paint();
    for (int x = 0; x < kClientW; x += 7)
        for (int y = 0; y < kClientH - 80; y += 7)
            ASSERT_NE(m_view->Pixel(x, y), 0xFF0000FFu) << x << "," << y;
}

TEST_F(FaceTest, AFaceThatMovesALittleKeepsItsFirstBox) {
    // A snapshot job copies the published frame meanwhile: the tracked box
    // is written into that frame under the pool's lock.
    std::atomic<bool> stop{false};
    std::thread job([&] {
        auto copy = std::make_unique<STRUCT_IR_FRAME>();
        while (!stop)
            m_pool->ReadCurrentFever([&](const STRUCT_IR_FRAME* f) {
                if (f != nullptr)
                    copy->targets[0] = f->targets[0];
            });
    });
    QueueFrame({Face({60, 40, 100, 80}, 37.0f)});
    Paint();
    // Moved by 4 of 40 pixels: the overlap stays above 80 percent.
    QueueFrame({Face({64, 43, 104, 83}, 37.0f)});
    Paint();
    stop = true;
    job.join();
    EXPECT_EQ(m_probe->CurFrame()->targets[0].rcFace, (pv::Rect{60, 40, 100, 80}));
    EXPECT_EQ(m_probe->TrackCount(), 1u);
    // Moved by 20: a new track with the new box.
    QueueFrame({Face({80, 40, 120, 80}, 37.0f)});
    Paint();
    EXPECT_EQ(m_probe->CurFrame()->targets[0].rcFace, (pv::Rect{80, 40, 120, 80}));
    EXPECT_EQ(m_probe->TrackCount(), 1u);
    QueueFrame({});
    Paint();
    EXPECT_EQ(m_probe->TrackCount(), 0u);
}

TEST_F(FaceTest, TheFaceValueIgnoresBorderFacesAndIsHeldAfterTheFacesLeave) {
    QueueFrame({Face({60, 40, 100, 80}, 37.6f)});
    Paint();
    EXPECT_FLOAT_EQ(m_probe->MaxFaceTemp(), 37.6f);
    EXPECT_FLOAT_EQ(m_panel->m_fValue, 37.6f);
    EXPECT_EQ(m_panel->m_clrValue, 0x0000FFu);
    // A hotter face touching the 50-pixel side margin keeps the value shown.
    QueueFrame({Face({10, 40, 50, 80}, 39.0f)});
    Paint();
    EXPECT_FLOAT_EQ(m_probe->MaxFaceTemp(), 37.6f);
    // Above the band the panel shows the value outside the band colour.
    QueueFrame({Face({60, 40, 100, 80}, 38.5f)});
    Paint();
    EXPECT_FLOAT_EQ(m_panel->m_fValue, 38.5f);
    EXPECT_EQ(m_panel->m_clrValue, 0xFF0000u);
    // Gone: held for KEEP_DRAW_TEMP (3000 ms), then 0.
    QueueFrame({});
    Paint();
    m_now += 3000;
    QueueFrame({});
    Paint();
    EXPECT_FLOAT_EQ(m_probe->MaxFaceTemp(), 38.5f);
    m_now += 1;
    QueueFrame({});
    Paint();
    EXPECT_FLOAT_EQ(m_probe->MaxFaceTemp(), 0.0f);
    EXPECT_FLOAT_EQ(m_panel->m_fValue, 0.0f);
    EXPECT_EQ(m_panel->m_clrValue, 0xFF0000u);
}

TEST_F(FaceTest, TheFullViewValueBoxShowsTheValueInItsBandColour) {
    m_context->m_bFullView = true;
    // Pixels of the value box (10, 20, 410, 120) in the colour.
    auto inBox = [&](uint32_t colour) {
        int n = 0;
        for (int y = 22; y < 118; ++y)
            for (int x = 12; x < 408; ++x)
                n += m_view->Pixel(x, y) == colour;
        return n;
    };
    struct Case {
        int alarm;
        float temp;
        uint32_t colour;
    } cases[] = {
        {1, 37.6f, kRed},   // ABOVE_FACE_COLOR inside the band
        {1, 38.4f, kRed},   // and above it
        {1, 36.9f, kBlue},  // BELOW_FACE_COLOR 0xFF0000
        {0, 37.6f, kBlue},  // the switch off: 0xFF0000 whatever the value
    };
    for (const Case& c : cases) {
        m_record.imageConfig.ALARM = c.alarm;
        QueueFrame({Face({60, 40, 100, 80}, c.temp)}, kGrey);
        Paint();
        EXPECT_GT(inBox(c.colour), 200) << c.temp << " alarm " << c.alarm;
    }
    Save("value_box");
}

TEST_F(FaceTest, TheFaceJobIsAskedForOnlyWithTheAlarmSwitchOn) {
    const std::string notInitialised = ">> [E] OutputManager was not Initialized.";
    m_record.imageConfig.ALARM = 0;
    QueueFrame({Face({60, 40, 100, 80}, 36.5f)});
    Paint();
    EXPECT_EQ(m_trace.Count(notInitialised), 0);
    m_record.imageConfig.ALARM = 1;
    QueueFrame({Face({60, 40, 100, 80}, 36.5f)});
    Paint();
    EXPECT_EQ(m_trace.Count(notInitialised), 1);
    m_record.env.NORMAL_FACE_SAVE = 0;
    QueueFrame({Face({60, 40, 100, 80}, 36.5f)});
    Paint();
    EXPECT_EQ(m_trace.Count(notInitialised), 1);
}

TEST_F(FaceTest, RepaintsOfTheFrameOnShowRunNoStepAgain) {
    const std::string init = "[ CDrawEx::CheckAlarmStatus ] Threshold Init";
    const std::string start = "[ CDrawEx::CheckAlarmStatus ] Threshold Finish,  Alarm Start";
    QueueFrame({Face({60, 40, 100, 80}, 37.8f)});
    Paint();
    EXPECT_EQ(m_trace.Count(init), 1);
    // Mouse moves and no-frame notices repaint the same frame past the threshold.
    m_now += 1500;
    for (int i = 0; i < 3; ++i)
        Paint();
    EXPECT_EQ(m_trace.Count(start), 0);
    EXPECT_EQ(m_probe->Alarm().m_bAlarm, 0);
    QueueFrame({Face({60, 40, 100, 80}, 37.8f)});
    Paint();
    EXPECT_EQ(m_trace.Count(start), 1);
    EXPECT_EQ(m_probe->Alarm().m_bAlarm, 1);
    // The outputs went on (the camera is not linked: the record's flags only).
    EXPECT_EQ(m_record.env.bDigital1On, 1);
    EXPECT_EQ(m_record.env.bDigital2On, 1);
}

TEST_F(FaceTest, WhenFramesStopAnAlarmEndsByItsDelay) {
    RaiseAlarm();
    ASSERT_EQ(m_probe->Alarm().m_bAlarm, 1);
    // Frames stop. Until they count as stale nothing changes.
    m_now += CDrawEx::kStaleFrameMs;
    m_probe->WatchFrames();
    EXPECT_EQ(m_probe->Alarm().m_bDelay, 0);
    m_now += 1;
    m_probe->WatchFrames();
    EXPECT_EQ(m_probe->Alarm().m_bDelay, 1);
    m_now += 1001;
    m_probe->WatchFrames();
    EXPECT_EQ(m_probe->Alarm().m_bAlarm, 0);
    EXPECT_EQ(m_probe->Alarm().m_bInterval, 1);
    EXPECT_EQ(m_record.env.bDigital1On, 0);
    EXPECT_EQ(m_record.env.bDigital2On, 0);
    EXPECT_TRUE(m_trace.Has("[ CDrawEx::CheckAlarmStatus ] Delay Finish.  Alarm end."));
}

TEST_F(FaceTest, AnAlarmEndsByItsDelayWhileAStatusScreenHidesTheFrames) {
    RaiseAlarm();
    ASSERT_EQ(m_probe->Alarm().m_bAlarm, 1);
    // A reconnect to a camera without matching information: frames still come,
    // but the status screen shows none of their faces.
    m_view->m_nViewState = VIEW_STATE_NO_MATCHING_INFO;
    for (int i = 0; i < 30; ++i) {
        m_now += 100;
        QueueFrame({Face({60, 40, 100, 80}, 37.8f)});
        Paint();
        m_probe->WatchFrames();
    }
    EXPECT_EQ(m_probe->Alarm().m_bAlarm, 0);
    EXPECT_EQ(m_record.env.bDigital1On, 0);
}

TEST_F(FaceTest, AnAlarmEndsByItsDelayWhenAReconnectDroppedTheFrameOnShow) {
    RaiseAlarm();
    ASSERT_EQ(m_probe->Alarm().m_bAlarm, 1);
    // The camera dropped: the main window runs Init for the (failing) reconnect.
    m_view->Init(nullptr, &m_bar, &m_record, m_panel.get());
    ASSERT_EQ(m_probe->CurFrame(), nullptr);
    m_now += CDrawEx::kStaleFrameMs + 1;
    m_probe->WatchFrames();
    m_now += 1001;
    m_probe->WatchFrames();
    EXPECT_EQ(m_probe->Alarm().m_bAlarm, 0);
    EXPECT_EQ(m_record.env.bDigital1On, 0);
    EXPECT_EQ(m_record.env.bDigital2On, 0);
}

}  // namespace
}  // namespace liveview_test
