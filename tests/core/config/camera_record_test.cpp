/*
 * Fixes the starting values of a camera record, the size of its shared fields, the copy rules of
 * its settings and the arithmetic between image and view coordinates. Assigning one environment to
 * another carries the settings over but leaves the target's output states and repeat time alone,
 * while copy construction takes those too. View factors are stored values, so they follow a size
 * change only after Update. The last test reads settings in one thread while another writes them.
 */
#include "core/config/CameraRecord.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

TEST(CameraRecordTest, NeverLoadedRecordHoldsTheConstructorValues) {
    // Nothing is loaded into this record, so the checks below see purely what construction leaves
    // behind.
    STRUCT_CAMERA_RECORD r;
    EXPECT_EQ(r.nDisplayType, DISPLAY_SIDE_BY_SIDE);
    EXPECT_EQ(r.nIspSdkType + r.nIspPlatform + r.nIspDeviceType, 0);
    EXPECT_EQ(r.nBBRawOffset, 0);
    EXPECT_EQ(r.GetCameraID(), "");
    EXPECT_EQ(r.GetCameraAddress(), "");

    const STRUCT_ENVIRONMENT_INFO& e = r.env;
    // The table copies each setting into a plain integer as it is built, so one loop can compare
    // them all. The name serves the failure message, which would otherwise not tell which row went
    // wrong.
    struct IntField {
        const char* name;
        int32_t value;
        int32_t expected;
    } ints[] = {
        {"TEMPERATURE_FORMAT", e.TEMPERATURE_FORMAT, 0},
        {"DATETIME_FORMAT", e.DATETIME_FORMAT, 0},
        {"PRIVATE_ENABLE", e.PRIVATE_ENABLE, 1},
        {"PRIVATE_TYPE", e.PRIVATE_TYPE, 0},
        {"PRIVATE_LEVEL", e.PRIVATE_LEVEL, 10},
        {"MIRROR_ENABLE", e.MIRROR_ENABLE, 0},
        {"FLIP_ENABLE", e.FLIP_ENABLE, 0},
        {"THRESHOLD_TIME", e.THRESHOLD_TIME, 1000},
        {"DELAY_TIME", e.DELAY_TIME, 1000},
        {"INTERVAL_TIME", e.INTERVAL_TIME, 1000},
        {"ALARM_TYPE", e.ALARM_TYPE, 0},
        {"SOUND_ENABLE", e.SOUND_ENABLE, 0},
        {"NORMAL_FACE_SAVE", e.NORMAL_FACE_SAVE, 1},
        {"bDigital1On", e.bDigital1On, 0},
        {"bDigital2On", e.bDigital2On, 0},
        {"DIGITAL1_ENABLE", e.DIGITAL1_ENABLE, 1},
        {"DIGITAL2_ENABLE", e.DIGITAL2_ENABLE, 1},
        {"DIGITAL1_TYPE", e.DIGITAL1_TYPE, 0},
        {"DIGITAL1_MODE", e.DIGITAL1_MODE, 0},
        {"DIGITAL1_DURATION", e.DIGITAL1_DURATION, 1},
        {"DIGITAL2_TYPE", e.DIGITAL2_TYPE, 0},
        {"DIGITAL2_MODE", e.DIGITAL2_MODE, 0},
        {"DIGITAL2_DURATION", e.DIGITAL2_DURATION, 1},
        {"AUTO_DELETE", e.AUTO_DELETE, 1},
        {"nJobRepeatMs", e.nJobRepeatMs, 1000},
        {"nCameraTempMode", r.imageConfig.nCameraTempMode, 0},
        {"INVERT", r.imageConfig.INVERT, 0},
        {"ALARM", r.imageConfig.ALARM, 0},
        {"PALETTE", r.imageConfig.PALETTE, 1},
        {"nAgcMode", r.imageConfig.nAgcMode, 2},
        {"nAgcParam", r.imageConfig.nAgcParam, 1},
        {"nAgcScale", r.imageConfig.nAgcScale, 0},
        {"USE_QDX", r.imageConfig.USE_QDX, 1},
        {"SHOW_QDX", r.imageConfig.SHOW_QDX, 0},
        {"QDX_TC_SELECT", r.imageConfig.QDX_TC_SELECT, 0},
        {"QDX_TS_SELECT", r.imageConfig.QDX_TS_SELECT, 0},
    };
    for (const IntField& f : ints)
        EXPECT_EQ(f.value, f.expected) << f.name;
    // Floats get their own table because they need a comparison that allows for rounding: 0.95,
    // for one, has no exact binary form.
    struct FloatField {
        const char* name;
        float value;
        float expected;
    } floats[] = {
        {"fListMeanTemp", r.fListMeanTemp, 0.0f},
        {"fBaseOffset", r.fBaseOffset, 0.0f},
        {"BLACKBODY_TEMP", e.BLACKBODY_TEMP, 0.0f},
        {"ALARM_TEMP1", e.ALARM_TEMP1, 0.0f},
        {"ALARM_TEMP2", e.ALARM_TEMP2, 0.0f},
        {"fRangeMin", r.imageConfig.fRangeMin, 0.0f},
        {"fRangeMax", r.imageConfig.fRangeMax, 0.0f},
        {"EMISSIVITY", r.imageConfig.EMISSIVITY, 0.95f},
        {"ATM_TEMP", r.imageConfig.ATM_TEMP, 20.0f},
        {"ATM_TRANS", r.imageConfig.ATM_TRANS, 1.0f},
        {"ZERO_OFFSET", r.imageConfig.ZERO_OFFSET, 0.0f},
    };
    for (const FloatField& f : floats)
        EXPECT_FLOAT_EQ(f.value, f.expected) << f.name;
    EXPECT_EQ(e.ABOVE_FACE_COLOR, 0x0000FFu);
    EXPECT_EQ(e.BELOW_FACE_COLOR, 0xFF0000u);
    EXPECT_EQ(e.INTERVAL_FACE_COLOR, 0x00FF00u);
    // 1073741824 is 1024 x 1024 x 1024.
    EXPECT_EQ(e.SAVE_SPACE_ALARM_LIMIT, 1073741824u);
    EXPECT_EQ(e.SAVE_SPACE_FACE_LIMIT, 1073741824u);
    EXPECT_TRUE(e.OUTPUT_PATH.empty() && e.strFacePath.empty() && e.strAlarmPath.empty() &&
                e.SOUND_FILEPATH.empty());

    // Looping over the arrays themselves keeps the check valid if their number of entries changes.
    for (const STRUCT_QDX_TS_DATA& ts : r.qdx.ts)
        EXPECT_EQ(ts.MIN_TEMP + ts.MAX_TEMP, 0.0f);
    for (const STRUCT_QDX_TC_DATA& tc : r.qdx.tc)
        EXPECT_EQ(tc.OFFSET1 + tc.OFFSET7 + static_cast<float>(tc.PIXEL_COUNT1 + tc.PIXEL_COUNT6),
                  0.0f);
    EXPECT_EQ(r.viewFever.nImageWidth, 0);
    EXPECT_EQ(r.viewReal.rcView, (pv::Rect{0, 0, 0, 0}));
    EXPECT_EQ(r.d2d.m_pFactory, nullptr);
    EXPECT_EQ(r.d2d.m_pBrush, nullptr);
}

TEST(CameraRecordTest, SharedFieldsAreSingle32BitValues) {
    // These are checked at compile time: a wrapper that gained a lock or another member would stop
    // the build.
    static_assert(sizeof(SharedInt) == 4 && alignof(SharedInt) == 4);
    static_assert(sizeof(SharedFloat) == 4 && alignof(SharedFloat) == 4);
    // The standard allows std::atomic to fall back on a hidden lock, so this checks that neither
    // value type does so on the platform running the test.
    EXPECT_TRUE(std::atomic<int32_t>{}.is_lock_free());
    EXPECT_TRUE(std::atomic<float>{}.is_lock_free());
}

TEST(CameraRecordTest, CopyingSettingsKeepsTheTargetsRunTimeValues) {
    // The outputs stay at their default 0 and the repeat time at 1000 in the backup. They differ
    // from the live values set below, so a plain member-by-member assignment would be noticed.
    STRUCT_ENVIRONMENT_INFO backup;  // taken before an alarm
    backup.ALARM_TEMP1 = 38.0f;
    backup.SOUND_FILEPATH = "/opt/pyrovant/warning_sound.wav";

    STRUCT_ENVIRONMENT_INFO live;
    live.bDigital1On = 1;  // the alarm switched both outputs on
    live.bDigital2On = 1;
    live.nJobRepeatMs = 250;
    live.ALARM_TEMP1 = 39.5f;

    // The limit goes from 39.5 back to 38.0, but both output flags stay 1 and the repeat time
    // stays 250. Taking them from the backup would record the outputs as off while they are
    // switched on.
    live = backup;  // the alarm panel puts its backup back
    EXPECT_FLOAT_EQ(live.ALARM_TEMP1, 38.0f);
    EXPECT_EQ(live.SOUND_FILEPATH, "/opt/pyrovant/warning_sound.wav");
    EXPECT_EQ(live.bDigital1On, 1);
    EXPECT_EQ(live.bDigital2On, 1);
    EXPECT_EQ(live.nJobRepeatMs, 250);

    // A working copy starts as a whole copy of what it copies.
    const STRUCT_ENVIRONMENT_INFO working(live);
    // A newly constructed object has no run-time values of its own to keep, so here they come from
    // the source.
    EXPECT_EQ(working.bDigital1On, 1);
    EXPECT_EQ(working.nJobRepeatMs, 250);
    EXPECT_FLOAT_EQ(working.ALARM_TEMP1, 38.0f);
}

TEST(CameraRecordTest, ViewScaleFactorsAndRoundTrip) {
    struct Case {
        pv::Rect view;
        int width, height;
        float sx, sy;
    } cases[] = {
        {{0, 0, 640, 480}, 640, 480, 1.0f, 1.0f},
        {{0, 0, 960, 540}, 640, 480, 1.5f, 1.125f},
        {{100, 50, 1060, 590}, 640, 480, 1.5f, 1.125f},  // only the size counts
        {{0, 0, 960, 540}, 0, 0, 0.0f, 0.0f},            // no image size yet
    };
    // A factor is view size divided by image size: 960 / 640 = 1.5 and 540 / 480 = 1.125. The
    // third view gives the same, since 1060 - 100 = 960 and 590 - 50 = 540. An image size of zero
    // yields factor 0 instead of a division by zero.
    for (const Case& c : cases) {
        STRUCT_VIEW_SCALE v;
        v.rcView = c.view;
        v.nImageWidth = c.width;
        v.nImageHeight = c.height;
        v.Update();
        EXPECT_FLOAT_EQ(v.fScaleX, c.sx);
        EXPECT_FLOAT_EQ(v.fScaleY, c.sy);
    }
    STRUCT_VIEW_SCALE v;
    v.rcView = {0, 0, 960, 540};
    v.nImageWidth = 640;
    v.nImageHeight = 480;
    // Must follow the three assignments above, because the conversions below work with the factors
    // it stores.
    v.Update();
    const pv::gfx::PointF p = v.ToView(10, 20);
    EXPECT_FLOAT_EQ(p.x, 15.0f);
    EXPECT_FLOAT_EQ(p.y, 22.5f);
    // The way back divides by the same factors: 15 / 1.5 = 10 and 22.5 / 1.125 = 20.
    const pv::gfx::PointF q = v.ToImage(15.0f, 22.5f);
    EXPECT_FLOAT_EQ(q.x, 10.0f);
    EXPECT_FLOAT_EQ(q.y, 20.0f);
    const pv::gfx::PointF f = v.ToViewF(2.5f, 4.0f);
    EXPECT_FLOAT_EQ(f.x, 3.75f);
    EXPECT_FLOAT_EQ(f.y, 4.5f);
}

TEST(CameraRecordTest, CameraIdAndAddressComeFromTheThermalView) {
    STRUCT_CAMERA_RECORD r;
    r.viewFever.strCameraID = "CA0000000007";
    r.viewFever.strCameraAddress = "192.168.0.40";
    // The visible view gets a different id, so a getter that read the wrong view would be caught.
    r.viewReal.strCameraID = "ignored";
    EXPECT_EQ(r.GetCameraID(), "CA0000000007");
    EXPECT_EQ(r.GetCameraAddress(), "192.168.0.40");
}

TEST(CameraRecordTest, SettingsAreReadWhileAnotherThreadWritesThem) {
    STRUCT_CAMERA_RECORD r;
    std::thread writer([&] {
        for (int i = 0; i < 20000; ++i) {
            r.imageConfig.fRangeMin = static_cast<float>(i);
            r.env.ALARM_TEMP1 = static_cast<float>(i % 2 == 0 ? 38.0f : 39.0f);
            // The layout moves the thermal view while the processing thread
            // maps the blackbody area with its top.
            r.viewFever.rcView = pv::Rect{0, i % 2 == 0 ? 100 : 200, 640, 580};
        }
    });
    float seen = 0.0f;
    for (int i = 0; i < 20000; ++i) {
        const float t = r.env.ALARM_TEMP1;
        // Which value turns up depends on timing: 0 before the first write, then 38 or 39.
        // Anything else would be a value put together from two writes.
        EXPECT_TRUE(t == 0.0f || t == 38.0f || t == 39.0f);
        seen = r.imageConfig.fRangeMin;
        // Just one edge is read, so this shows that a single edge arrives whole; it does not show
        // that all four edges stem from the same assignment.
        const int32_t top = r.viewFever.rcView.top;
        EXPECT_TRUE(top == 0 || top == 100 || top == 200);
    }
    // After the join the writer's last value, 20000 - 1 = 19999, is sure to be visible. Before it,
    // the reader may have stopped at any earlier value, so seen gets just an upper bound.
    writer.join();
    EXPECT_LE(seen, 19999.0f);
    EXPECT_FLOAT_EQ(r.imageConfig.fRangeMin, 19999.0f);
}

}  // namespace
