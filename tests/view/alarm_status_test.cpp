// The alarm state machine over (time, faces) steps with an injected clock and
// a fake of the outputs: threshold, delay, interval, re-entry within the
// delay, both bounds of the band, the traces, and what starts and ends.
#include "view/AlarmStatus.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "camera/FrameRecords.h"
#include "camlink/irvex.h"
#include "core/config/CameraRecord.h"
#include "platform/os/format.h"
#include "tests/support/trace_capture.h"

namespace {

// Keeps the output calls as text in the order they came, so that a step can name the call it
// expects in one string. The temperature is rounded to one decimal: StartAlarm(37.8f, 1) becomes
// "start 37.8 1".
class FakeOutputs : public IAlarmOutputs {
public:
    void StartAlarm(float temp, int count) override {
        calls.push_back(pv::StrFormat("start %.1f %d", temp, count));
    }
    void EndAlarm() override { calls.push_back("end"); }
    std::vector<std::string> calls;
};

// One step: at time t the faces' temperatures; then the flags (threshold,
// alarm, delay, interval), the trace of the step ("" none) and the output
// call ("" none).
struct Step {
    uint32_t t;
    std::vector<float> temps;
    int threshold, alarm, delay, interval;
    std::string trace;
    std::string call;
};

// Run compares whole trace lines for equality, so the double spaces and repeated commas in these
// texts count.
const std::string kInit = "[ CDrawEx::CheckAlarmStatus ] Threshold Init";
const std::string kStart = "[ CDrawEx::CheckAlarmStatus ] Threshold Finish,  Alarm Start";
const std::string kStop = "[ CDrawEx::CheckAlarmStatus ] Threshold Stop. Reset";
const std::string kDelay = "[ CDrawEx::CheckAlarmStatus ] Delay Init.";
const std::string kReset = "[ CDrawEx::CheckAlarmStatus ] Alarm Condition TRUE,,, Delay Reset";
const std::string kEnd = "[ CDrawEx::CheckAlarmStatus ] Delay Finish.  Alarm end.";
const std::string kInterval = "[ CDrawEx::CheckAlarmStatus ] Interval Time End.";

// The band runs from 37.5 (ALARM_TEMP2) to 38.0 (ALARM_TEMP1), and the three times are all 1000,
// so a phase that begins at t is still on at t + 1000 and over at t + 1001.
class AlarmStatusTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_record.imageConfig.ALARM = 1;
        m_record.env.ALARM_TEMP1 = 38.0f;
        m_record.env.ALARM_TEMP2 = 37.5f;
        m_record.env.THRESHOLD_TIME = 1000;
        m_record.env.DELAY_TIME = 1000;
        m_record.env.INTERVAL_TIME = 1000;
    }
    // Feeds the steps to the one m_alarm of the test. Its state carries over from step to step and
    // from one Run to the next, so a later Run goes on where the earlier one stopped.
    void Run(const std::vector<Step>& steps) {
        for (const Step& s : steps) {
            m_now = s.t;
            std::vector<STRUCT_TARGET_INFO> faces;
            for (float t : s.temps) {
                STRUCT_TARGET_INFO f;
                f.fTemp = t;
                faces.push_back(f);
            }
            // The trace is emptied before the check so that it holds this step's lines alone. The
            // output calls are kept instead, and a new one shows as growth beyond the count taken
            // here.
            m_trace.Clear();
            const size_t calls = m_outputs.calls.size();
            // A step without faces passes a count of 0, and data() of an empty vector may then be
            // null.
            m_alarm.CheckAlarmStatus(m_record, faces.data(), static_cast<int>(faces.size()));
            const auto lines = m_trace.Lines();
            EXPECT_EQ(lines.empty() ? "" : lines.back(), s.trace) << "t=" << s.t;
            EXPECT_LE(lines.size(), 1u) << "t=" << s.t;
            EXPECT_EQ(m_outputs.calls.size() > calls ? m_outputs.calls.back() : "", s.call)
                << "t=" << s.t;
            EXPECT_EQ(m_alarm.m_bThreshold, s.threshold) << "t=" << s.t;
            EXPECT_EQ(m_alarm.m_bAlarm, s.alarm) << "t=" << s.t;
            EXPECT_EQ(m_alarm.m_bDelay, s.delay) << "t=" << s.t;
            EXPECT_EQ(m_alarm.m_bInterval, s.interval) << "t=" << s.t;
        }
    }

    uint32_t m_now = 0;
    STRUCT_CAMERA_RECORD m_record;
    FakeOutputs m_outputs;
    // The clock reads m_now at the moment it is asked, so Run sets m_now before the check.
    // m_outputs is declared earlier because the alarm is handed its address.
    CAlarmStatus m_alarm{&m_outputs, [this] { return m_now; }};
    pv::test::TraceCapture m_trace;
};

TEST_F(AlarmStatusTest, ThresholdDelayAndIntervalRunTheirCourse) {
    // A time must be exceeded, not just reached. The delay starts at 3100: 4100 is exactly 1000
    // later and changes nothing, 4101 ends the alarm. The interval counts from that end, so it is
    // over at 5102 (5102 - 4101 = 1001). That step only closes the interval; the face in the band
    // starts a new threshold at the next one.
    Run({
        {0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {1000, {37.8f}, 1, 0, 0, 0, "", ""},  // exactly the threshold: not passed
        {1001, {37.8f}, 0, 1, 0, 0, kStart, "start 37.8 1"},
        {3000, {37.8f}, 0, 1, 0, 0, "", ""},
        {3100, {}, 0, 1, 1, 0, kDelay, ""},
        {4100, {}, 0, 1, 1, 0, "", ""},
        {4101, {}, 0, 0, 0, 1, kEnd, "end"},
        // No new alarm during the interval, even with a face in the band.
        {4500, {37.8f}, 0, 0, 0, 1, "", ""},
        {5102, {37.8f}, 0, 0, 0, 0, kInterval, ""},
        {5200, {37.8f}, 1, 0, 0, 0, kInit, ""},
    });
}

TEST_F(AlarmStatusTest, AFaceThatLeavesBeforeTheThresholdResetsIt) {
    // The threshold counts from the second entry at 700. At 1600 only 900 have passed, though 1600
    // since the first entry; 1701 is 1001 after the second.
    Run({
        {0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {500, {}, 0, 0, 0, 0, kStop, ""},
        {600, {}, 0, 0, 0, 0, "", ""},
        {700, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {1600, {37.8f}, 1, 0, 0, 0, "", ""},
        {1701, {37.8f}, 0, 1, 0, 0, kStart, "start 37.8 1"},
    });
}

TEST_F(AlarmStatusTest, AFaceBackWithinTheDelayKeepsTheAlarmOn) {
    // A face that returns cancels the delay, and the next absence starts a full new one at 2000.
    // Counted from the first absence at 1100 it would have run out by 2900.
    Run({
        {0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {1001, {37.8f}, 0, 1, 0, 0, kStart, "start 37.8 1"},
        {1100, {}, 0, 1, 1, 0, kDelay, ""},
        {1900, {37.6f}, 0, 1, 0, 0, kReset, ""},
        {2000, {}, 0, 1, 1, 0, kDelay, ""},
        {2900, {}, 0, 1, 1, 0, "", ""},
        {3001, {}, 0, 0, 0, 1, kEnd, "end"},
    });
}

TEST_F(AlarmStatusTest, BothBoundsAreInTheBandAndTheFirstBandFaceCounts) {
    struct Case {
        float temp;
        bool inBand;
    } cases[] = {{37.5f, true}, {38.0f, true}, {37.49f, false}, {38.01f, false}};
    for (const Case& c : cases)
        EXPECT_EQ(CAlarmStatus::InAlarmBand(m_record, c.temp), c.inBand) << c.temp;
    // Two band faces among three: count 2, the first band face's temperature.
    Run({
        {0, {36.0f, 37.9f, 37.6f}, 1, 0, 0, 0, kInit, ""},
        {1001, {36.0f, 37.9f, 37.6f}, 0, 1, 0, 0, kStart, "start 37.9 2"},
    });
}

TEST_F(AlarmStatusTest, FahrenheitComparesAndReportsInTheDisplayUnit) {
    // The record keeps its Celsius bounds. A face exactly at the upper bound must stay in the
    // band, so face and bound have to go through the same conversion.
    m_record.env.TEMPERATURE_FORMAT = 1;
    EXPECT_TRUE(CAlarmStatus::InAlarmBand(m_record, 38.0f));
    Run({
        {0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {1001, {37.8f}, 0, 1, 0, 0, kStart, pv::StrFormat("start %.1f 1", ConvertCelsToFah(37.8f))},
    });
}

TEST_F(AlarmStatusTest, TheAlarmSwitchOffClearsEveryStateAndEndsNothing) {
    Run({
        {0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {1001, {37.8f}, 0, 1, 0, 0, kStart, "start 37.8 1"},
    });
    // The alarm is on at this point. Switching it off drops the flags at the next check, but the
    // empty call text shows that EndAlarm is not called.
    m_record.imageConfig.ALARM = 0;
    Run({{1100, {37.8f}, 0, 0, 0, 0, "", ""}, {5000, {}, 0, 0, 0, 0, "", ""}});
}

TEST_F(AlarmStatusTest, TimesSurviveTheTickWrapping) {
    // 256 ticks before the 32-bit counter wraps. t0 + 900 is stored as 644, and the unsigned
    // difference 644 - t0 is 900 again, so the threshold still passes at t0 + 1001.
    const uint32_t t0 = 0xFFFFFF00u;
    Run({
        {t0, {37.8f}, 1, 0, 0, 0, kInit, ""},
        {t0 + 900, {37.8f}, 1, 0, 0, 0, "", ""},
        {t0 + 1001, {37.8f}, 0, 1, 0, 0, kStart, "start 37.8 1"},
    });
}

}  // namespace
