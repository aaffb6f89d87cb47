// Text, date, version and rectangle helpers.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/util/Util.h"
#include "platform/os/clock.h"
#include "platform/os/module.h"

namespace {

using Pieces = std::vector<std::string>;

TEST(Util, SplitString) {
    struct Case {
        std::string text;
        char delimiter;
        // A delimiter at the very end closes the last piece and does not open an empty one: "a,b,"
        // gives 2 pieces and "," gives one empty piece. Empty pieces in front or in the middle are
        // kept, and an empty text still counts as one.
        Pieces pieces;
    } cases[] = {
        {"a,b,", ',', {"a", "b"}},
        {",a", ',', {"", "a"}},
        {"", ',', {""}},
        {",", ',', {""}},
        {"a,,b", ',', {"a", "", "b"}},
        {"a=b=c", '=', {"a", "b", "c"}},
        {"no delimiter", ',', {"no delimiter"}},
    };
    for (const Case& c : cases) {
        // Pieces are appended to what the vector holds, while the return value counts just the new
        // ones.
        Pieces out = {"kept"};
        EXPECT_EQ(SplitString(c.text, c.delimiter, out), static_cast<int>(c.pieces.size()))
            << c.text;
        Pieces expected = {"kept"};
        expected.insert(expected.end(), c.pieces.begin(), c.pieces.end());
        EXPECT_EQ(out, expected) << c.text;
    }
}

TEST(Util, GetValueOfPair) {
    EXPECT_EQ(GetValueOfPair("ip=1.2.3.4", '='), "1.2.3.4");
    // With two delimiters the text is no longer a pair, so the answer is empty and not "b" or
    // "b=c".
    EXPECT_EQ(GetValueOfPair("a=b=c", '='), "");
    EXPECT_EQ(GetValueOfPair("sn=", '='), "");
    EXPECT_EQ(GetValueOfPair("name", '='), "");
}

TEST(Util, FormatRGB) {
    // Red sits in the lowest byte: 0x01 is 1, 0x80 is 128 and 0xFF is 255.
    EXPECT_EQ(FormatRGB(0x00FF8001), "RGB(1, 128, 255)");
    EXPECT_EQ(FormatRGB(0), "RGB(0, 0, 0)");
}

TEST(Util, FormatDateTime) {
    // The third field is the day of the week and the fourth the day of the month; both are 5 here,
    // as 5 March 2021 was a Friday. The source in the next test tells them apart with 2 and 31.
    const pv::LocalTime t{2021, 3, 5, 5, 14, 7, 9, 0};
    EXPECT_EQ(FormatDateTime(0, t), "2021-03-05 14:07:09");
    EXPECT_EQ(FormatDateTime(1, t), "03-05-2021 14:07:09");
    EXPECT_EQ(FormatDateTime(2, t), "05-03-2021 14:07:09");
    // Numbers outside 0 to 2 name no format and give an empty text.
    EXPECT_EQ(FormatDateTime(3, t), "");
    EXPECT_EQ(FormatDateTime(-1, t), "");
    EXPECT_EQ(FormatTimeHMS(t), "14:07:09");
    EXPECT_EQ(FormatDateText(t), "20210305");
}

TEST(Util, TodayAndTimeStampFollowTheClock) {
    pv::SetLocalTimeSource([] { return pv::LocalTime{2024, 12, 2, 31, 23, 59, 58, 999}; });
    EXPECT_EQ(GetTodayText(), "20241231");
    EXPECT_EQ(GetTimeStamp(), "[23:59:58]");
    // The source is shared by the whole process, so the fixed time must not stay in force for
    // tests that run later.
    pv::SetLocalTimeSource(nullptr);
}

TEST(Util, ModuleFolderHasNoTrailingSlashAndVersionIsTheFileVersion) {
    pv::SetProgramFolder("/opt/pyrovant/");
    // The slash is dropped here, whereas CFileUtil::GetModuleDir ends in one; the two results
    // cannot be swapped when a path is joined.
    EXPECT_EQ(GetModuleFolder(), "/opt/pyrovant");
    pv::SetProgramFolder(std::string());
    // Has to be changed together with the file version.
    EXPECT_EQ(GetFileVersionText(), "Ver[1.0.5.5]");
}

TEST(Util, GetOverlapPercent) {
    struct Case {
        pv::Rect a, b;
        // The shared area as a share of the first rectangle's area. {5, 0, 20, 10} covers 5 x 10 =
        // 50 of 100, so 50 percent. Swapping the arguments can change the result. Right and bottom
        // are exclusive, so touching edges share nothing, and an empty first rectangle gives 0
        // where the division would have none.
        float percent;
    } cases[] = {
        {{0, 0, 10, 10}, {0, 0, 10, 10}, 100.0f},
        {{0, 0, 10, 10}, {5, 0, 20, 10}, 50.0f},
        {{0, 0, 10, 10}, {5, 5, 20, 20}, 25.0f},
        {{0, 0, 10, 10}, {-5, -5, 100, 100}, 100.0f},
        {{0, 0, 20, 20}, {0, 0, 10, 10}, 25.0f},  // relative to the first
        {{0, 0, 10, 10}, {10, 0, 20, 10}, 0.0f},  // touching edges
        {{0, 0, 10, 10}, {50, 50, 60, 60}, 0.0f},
        {{5, 5, 5, 5}, {0, 0, 10, 10}, 0.0f},  // empty first rectangle
    };
    for (const Case& c : cases) {
        EXPECT_FLOAT_EQ(GetOverlapPercent(c.a, c.b), c.percent)
            << c.a.left << "," << c.a.top << " " << c.b.left << "," << c.b.top;
    }
}

TEST(Util, KeepRectInside) {
    const pv::Rect bounds{0, 0, 100, 100};
    struct Case {
        const char* name;
        // The rectangle is moved and keeps its size. "over a corner" goes 10 right and 10 up, from
        // {-10, 90, 10, 110} to {0, 80, 20, 100}; "beyond the bottom right" goes 70 left and 60
        // up, to {80, 90, 100, 100}.
        pv::Rect r, expected;
    } cases[] = {
        {"inside", {10, 10, 30, 30}, {10, 10, 30, 30}},
        {"over the left", {-10, 5, 40, 25}, {0, 5, 50, 25}},
        {"over the top", {5, -10, 25, 40}, {5, 0, 25, 50}},
        {"over the right", {80, 5, 120, 25}, {60, 5, 100, 25}},
        {"over the bottom", {5, 90, 25, 110}, {5, 80, 25, 100}},
        {"over a corner", {-10, 90, 10, 110}, {0, 80, 20, 100}},
        {"beyond the left", {-50, 10, -30, 20}, {0, 10, 20, 20}},
        {"beyond the bottom right", {150, 150, 170, 160}, {80, 90, 100, 100}},
        {"beyond the top", {10, -40, 30, -20}, {10, 0, 30, 20}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(KeepRectInside(bounds, c.r), c.expected) << c.name;
}

}  // namespace
