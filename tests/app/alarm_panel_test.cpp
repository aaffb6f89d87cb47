// The alarm panel's logic without a window: the cleaning of a temperature
// edit, Apply's checks, the offset spin, what Cancel puts back, and the
// layout menu's display types.
#include "app/AlarmPanel.h"

#include <gtest/gtest.h>

namespace {

constexpr float kLow = -20.0f;  // a camera range in °C
constexpr float kHigh = 120.0f;

TEST(AlarmPanelTest, CleaningKeepsOneSignOneNumberAndOneDecimal) {
    const std::pair<const char*, const char*> cases[] = {
        {"12.34", "12.3"}, {"-5a.7", "-5.7"}, {"--3", "-3"},  {"3-", "3"},
        {"1.2.3", "1.2"},  {"7.x9", "7."},    {"abc", ""},    {"", ""},
        {" 36.5", "36.5"}, {"-.5", "-.5"},    {"4..2", "4."}, {"40", "40"}};
    for (const auto& [typed, clean] : cases)
        EXPECT_EQ(CleanTempText(typed), clean) << typed;
}

// The edit after it lost the focus: °C as typed, °F read and shown in °F but
// held inside the range in °C; a held value is selected.
TEST(AlarmPanelTest, EditIsHeldInTheCameraRangeInTheUnitShown) {
    struct Case {
        const char* typed;
        bool fahrenheit;
        const char* shown;
        bool clamped;
    } cases[] = {
        {"12.34", false, "12.3", false}, {"-5a.7", false, "-5.7", false},
        {"--3", false, "-3.0", false},   {"500", false, "120.0", true},
        {"-40", false, "-20.0", true},   {"120", false, "120.0", false},
        {"abc", false, "0.0", false},    {"98.64", true, "98.6", false},
        {"-2a.3", true, "-2.3", false},  {"300", true, "248.0", true},  // 120 °C
        {"-10", true, "-4.0", true},                                    // -20 °C
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        const STRUCT_TEMP_EDIT out = CleanTempEdit(c.typed, c.fahrenheit, kLow, kHigh);
        EXPECT_EQ(out.strText, c.shown);
        EXPECT_EQ(out.bClamped, c.clamped);
    }
}

TEST(AlarmPanelTest, ApplyChecksTheBoundsFirstThenTheOffset) {
    struct Case {
        const char *upper, *lower, *offset;
        uint32_t warning;
    } cases[] = {
        {"38.0", "37.5", "0.0", 0},
        {"", "37.5", "0.0", kAlarmOrderText},
        {"38.0", "", "0.0", kAlarmOrderText},
        {"37.5", "37.5", "0.0", kAlarmOrderText},
        {"37.0", "37.5", "25.0", kAlarmOrderText},  // the order is checked first
        {"38.0", "37.5", "20.0", 0},
        {"38.0", "37.5", "-20.0", 0},
        {"38.0", "37.5", "20.1", kAlarmOffsetText},
        {"38.0", "37.5", "-20.1", kAlarmOffsetText},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckAlarmApply(c.upper, c.lower, c.offset), c.warning)
            << c.upper << " " << c.lower << " " << c.offset;
}

TEST(AlarmPanelTest, SpinStepsATenthAndStopsAtTwenty) {
    EXPECT_EQ(SpinOffsetText("0.0", 1), "0.1");
    EXPECT_EQ(SpinOffsetText("0.0", -1), "-0.1");
    EXPECT_EQ(SpinOffsetText("19.9", 1), "20.0");
    EXPECT_EQ(SpinOffsetText("20.0", 1), "20.0");
    EXPECT_EQ(SpinOffsetText("-20.0", -1), "-20.0");
    EXPECT_EQ(SpinOffsetText("35", -1), "20.0");  // a typed value beyond the limit
    // Two hundred steps up from -20 end exactly at 20, never a drifted 19.9.
    std::string text = "-20.0";
    for (int i = 0; i < 400; ++i)
        text = SpinOffsetText(text, 1);
    EXPECT_EQ(text, "20.0");
}

// Cancel puts back only what the panel edits: an output an alarm switched on
// meanwhile stays on, and settings another window stored stay stored.
TEST(AlarmPanelTest, CancelRestoresOnlyThePanelsOwnSettings) {
    STRUCT_CAMERA_RECORD record;
    record.env.ALARM_TEMP1 = 38.0f;
    record.env.ALARM_TEMP2 = 37.5f;
    record.env.SOUND_FILEPATH = "/sounds/alarm.wav";
    record.imageConfig.ZERO_OFFSET = 1.5f;
    STRUCT_ENVIRONMENT_INFO backup;
    backup = record.env;
    const float offset = record.imageConfig.ZERO_OFFSET;

    record.env.ALARM_TEMP2 = 36.0f;  // what the panel could change
    record.env.ABOVE_FACE_COLOR = 0x00FF00;
    record.env.SOUND_ENABLE = 1;
    record.env.SOUND_FILEPATH = "/sounds/other.wav";
    record.env.DIGITAL1_ENABLE = 0;
    record.env.DIGITAL2_ENABLE = 0;
    record.imageConfig.ZERO_OFFSET = -3.0f;
    record.env.bDigital1On = 1;  // an alarm meanwhile
    record.env.bDigital2On = 1;
    record.env.THRESHOLD_TIME = 2500;  // the settings dialog meanwhile
    record.env.TEMPERATURE_FORMAT = 1;

    RestoreAlarmPanel(record, backup, offset);
    EXPECT_FLOAT_EQ(record.env.ALARM_TEMP2, 37.5f);
    EXPECT_EQ(record.env.ABOVE_FACE_COLOR, backup.ABOVE_FACE_COLOR);
    EXPECT_EQ(record.env.SOUND_ENABLE, 0);
    EXPECT_EQ(record.env.SOUND_FILEPATH, "/sounds/alarm.wav");
    EXPECT_EQ(record.env.DIGITAL1_ENABLE, 1);
    EXPECT_EQ(record.env.DIGITAL2_ENABLE, 1);
    EXPECT_FLOAT_EQ(record.imageConfig.ZERO_OFFSET, 1.5f);
    EXPECT_EQ(record.env.bDigital1On, 1);
    EXPECT_EQ(record.env.bDigital2On, 1);
    EXPECT_EQ(record.env.THRESHOLD_TIME, 2500);
    EXPECT_EQ(record.env.TEMPERATURE_FORMAT, 1);
}

TEST(AlarmPanelTest, LayoutCommandsAndTheirDisplayTypes) {
    const std::pair<uint32_t, int> cases[] = {
        {40018, -1},
        {40019, DISPLAY_SIDE_BY_SIDE},
        {40020, DISPLAY_THERMAL_PIP},
        {40021, DISPLAY_REAL_PIP},
        {40022, DISPLAY_REAL_ONLY},  // the fourth entry is type 7
        {40023, DISPLAY_THERMAL_ONLY},
        {40024, -1}};
    for (const auto& [id, type] : cases)
        EXPECT_EQ(LayoutDisplayType(id), type) << id;
    EXPECT_EQ(DISPLAY_REAL_ONLY, 7);
    EXPECT_EQ(DISPLAY_THERMAL_ONLY, 6);
}

}  // namespace
