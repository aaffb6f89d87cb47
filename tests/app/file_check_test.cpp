/*
 * Runs CFileCheck against real folders in the temp directory and checks which date folders
 * survive, what the two space bars show and what goes into the history. Sparse files give the
 * folders sizes of many GiB without filling the disk, and one test replaces the measuring function
 * with a map. SetUp must run first: it builds the folder tree, points the settings at it and fixes
 * today's date, on which the choice of folder depends.
 */
#include "app/FileCheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <map>

#include <gtest/gtest.h>

#include "tests/app/app_test_support.h"

namespace fs = std::filesystem;

namespace {

// The limits in the settings count in this unit: 31 files' worth of kGiB under a limit of 32 is 96
// %.
constexpr uint64_t kGiB = uint64_t{1} << 30;

// Has no lock because the tests call CheckOnce and Run on their own thread. The map keeps the last
// state of each bar; barCalls counts the reports.
struct RecordingView : IFileCheckView {
    std::map<int, STRUCT_SPACE_BAR> bars;
    std::vector<std::pair<std::string, uint32_t>> history;
    int barCalls = 0;

    void OnSpaceBar(int bar, const STRUCT_SPACE_BAR& state) override {
        bars[bar] = state;
        ++barCalls;
    }
    void AddHistoryMessage(const std::string& text, uint32_t colour) override {
        history.emplace_back(text, colour);
    }
};

// A file of that apparent size that takes no space on disk.
void SparseFile(const fs::path& path, uint64_t bytes) {
    // Creates the date folder as well, so a test needs only the file's path.
    fs::create_directories(path.parent_path());
    const int fd = ::open(path.c_str(), O_CREAT | O_WRONLY | O_TRUNC, 0644);
    // A fatal failure leaves this helper only; the calling test goes on.
    ASSERT_GE(fd, 0);
    // Extending an empty file this way leaves a hole, so the length grows while no data is
    // written.
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(bytes)), 0);
    ::close(fd);
}

class FileCheckTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_file_check_test");
        // The process id and the test name keep runs at the same time out of each other's folders.
        m_root = fs::temp_directory_path() /
                 ("file_check_" + std::to_string(getpid()) + "_" +
                  ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_root);
        fs::create_directories(m_root / "Alarm");
        fs::create_directories(m_root / "FaceDetection");
        // The paths end in a slash because folder names are appended to them directly.
        m_env.OUTPUT_PATH = m_root.string() + "/";
        m_env.strAlarmPath = m_env.OUTPUT_PATH + "Alarm/";
        m_env.strFacePath = m_env.OUTPUT_PATH + "FaceDetection/";
        m_env.AUTO_DELETE = 1;
        // Today is 2 March 2024.
        pv::SetLocalTimeSource([] { return pv::LocalTime{2024, 3, 6, 2, 12, 0, 0, 0}; });
    }
    void TearDown() override {
        // The date source is global to the process; left in place, it would fix the date for later
        // tests too.
        pv::SetLocalTimeSource({});
        fs::remove_all(m_root);
    }

    fs::path m_root;
    STRUCT_ENVIRONMENT_INFO m_env;
    RecordingView m_view;
    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
};

TEST(OldestDateFolder, LowestDateNameWhateverTheOrderNeverToday) {
    // Names of eight digits sort as dates. "2024011" and "202401150" would come before "20240201"
    // as plain strings, but have seven and nine digits and are passed over, as is "2024x115" for
    // its letter.
    struct Case {
        std::vector<std::string> names;
        std::string expected;
    } cases[] = {
        {{"20240301", "20240115", "20240220"}, "20240115"},
        {{"20240302", "20240301"}, "20240301"},  // today's is never taken
        {{"20240302"}, ""},
        {{"notes", "2024011", "202401150", "2024x115", "20240201"}, "20240201"},
        {{}, ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(OldestDateFolder(c.names, "20240302"), c.expected) << c.expected;
}

// 31 of 32 GiB: the oldest date folder goes, with its history row and log
// line; the face folder at 15 of 16 GiB keeps everything in the normal colour.
TEST_F(FileCheckTest, FullFolderLosesItsOldestDateFolderOnly) {
    // 10 + 11 + 10 = 31 GiB of 32 is 96.9 %, shown as 96. The oldest folder is neither the first
    // nor the last created.
    SparseFile(m_root / "Alarm/20240302/a.jpg", 10 * kGiB);
    SparseFile(m_root / "Alarm/20240110/a.jpg", 11 * kGiB);
    SparseFile(m_root / "Alarm/20240228/a.jpg", 10 * kGiB);
    // Bears the same date as the alarm folder that goes, so a deletion in the wrong tree would
    // show.
    SparseFile(m_root / "FaceDetection/20240110/f.jpg", 15 * kGiB);
    m_env.SAVE_SPACE_ALARM_LIMIT = 32;
    m_env.SAVE_SPACE_FACE_LIMIT = 16;

    CFileCheck check(m_view);
    check.CheckOnce(m_env);

    EXPECT_FALSE(fs::exists(m_root / "Alarm/20240110"));
    EXPECT_TRUE(fs::exists(m_root / "Alarm/20240228"));
    EXPECT_TRUE(fs::exists(m_root / "Alarm/20240302"));
    EXPECT_TRUE(fs::exists(m_root / "FaceDetection/20240110/f.jpg"));

    // The bar keeps the share measured before the deletion.
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].nPos, 96);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].clrBar, kSpaceBarFullColour);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].strText, "Deleting...");
    EXPECT_EQ(m_view.bars[CFileCheck::kFaceBar].nPos, 93);
    EXPECT_EQ(m_view.bars[CFileCheck::kFaceBar].clrBar, kSpaceBarColour);
    EXPECT_EQ(m_view.bars[CFileCheck::kFaceBar].strText, "");

    ASSERT_EQ(m_view.history.size(), 1u);
    EXPECT_EQ(m_view.history[0].first,
              "Alarm pictures fill 96% of their space: deleting the oldest folder, 20240110.");
    EXPECT_EQ(m_view.history[0].second, 0xFFFFFFu);
    const std::string path = m_env.strAlarmPath + "20240110";
    EXPECT_TRUE(
        m_trace.Has("***** [ FileCheckThread ] AlarmFreeSpace : 96, Auto Delete Start.  "
                    "Path[ 20240110 ], FullPath[ " +
                    path + " ]"))
        << m_trace.All();
    EXPECT_TRUE(m_trace.Has("\r\nRemoveDir Ok\r\n"));
    // The deleting flag is down again by the time CheckOnce returns.
    EXPECT_FALSE(check.IsAlarmDeleting());

    // The next pass is below 95 % again (20 of 32): nothing more goes.
    m_view.history.clear();
    check.CheckOnce(m_env);
    EXPECT_TRUE(m_view.history.empty());
    // 20 of 32 is 62.5 %; the fraction is cut off, not rounded.
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].nPos, 62);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].clrBar, kSpaceBarColour);
}

TEST_F(FileCheckTest, AutoDeleteOffOnlyTurnsAFullBarRed) {
    SparseFile(m_root / "Alarm/20240110/a.jpg", 31 * kGiB);
    // 1 of 16 is 6.25 %, shown as 6.
    SparseFile(m_root / "FaceDetection/20240110/f.jpg", 1 * kGiB);
    m_env.SAVE_SPACE_ALARM_LIMIT = 32;
    m_env.SAVE_SPACE_FACE_LIMIT = 16;
    m_env.AUTO_DELETE = 0;

    CFileCheck(m_view).CheckOnce(m_env);

    EXPECT_TRUE(fs::exists(m_root / "Alarm/20240110/a.jpg"));
    EXPECT_TRUE(m_view.history.empty());
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].clrBar, kSpaceBarFullColour);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].strText, "");
    // 6 % of the face space is not shown as full.
    EXPECT_EQ(m_view.bars[CFileCheck::kFaceBar].nPos, 6);
    EXPECT_EQ(m_view.bars[CFileCheck::kFaceBar].clrBar, kSpaceBarColour);
}

TEST_F(FileCheckTest, LimitZeroIsSkipped) {
    SparseFile(m_root / "Alarm/20240110/a.jpg", 1 * kGiB);
    m_env.SAVE_SPACE_ALARM_LIMIT = 0;
    m_env.SAVE_SPACE_FACE_LIMIT = 0;

    CFileCheck(m_view).CheckOnce(m_env);

    // Neither bar is reported at all: with a limit of 0 there is no share to work out.
    EXPECT_EQ(m_view.barCalls, 0);
    EXPECT_TRUE(fs::exists(m_root / "Alarm/20240110/a.jpg"));
}

// The threshold is exactly 95 %; only today's folder left means nothing to delete.
TEST_F(FileCheckTest, ThresholdAndTodaysFolder) {
    fs::create_directories(m_root / "Alarm/20240101");
    fs::create_directories(m_root / "Alarm/20240302");
    // Keyed by the full path of a date folder. A folder not entered measures 0, and with limits of
    // 100 the sizes read directly as percentages.
    std::map<std::string, float> sizes;
    CFileCheck check(m_view, [&](const std::string& folder) { return sizes[folder]; });
    m_env.SAVE_SPACE_ALARM_LIMIT = 100;
    m_env.SAVE_SPACE_FACE_LIMIT = 100;
    const std::string old = m_env.strAlarmPath + "20240101";
    const std::string today = m_env.strAlarmPath + "20240302";

    sizes[old] = 94.0f;
    check.CheckOnce(m_env);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].nPos, 94);
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].clrBar, kSpaceBarColour);
    EXPECT_TRUE(fs::exists(old));

    sizes[old] = 95.0f;
    check.CheckOnce(m_env);
    EXPECT_FALSE(fs::exists(old));

    sizes[today] = 99.0f;
    check.CheckOnce(m_env);
    EXPECT_TRUE(fs::exists(today));
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].clrBar, kSpaceBarFullColour);
    // The single row is from the deletion at 95; today's folder at 99 turns the bar full but adds
    // none.
    EXPECT_EQ(m_view.history.size(), 1u);
}

// A date folder that is a link to elsewhere is neither measured nor deleted.
TEST_F(FileCheckTest, LinkedDateFolderIsNotFollowed) {
    const fs::path outside = m_root / "outside";
    SparseFile(outside / "keep.jpg", 40 * kGiB);
    // Its date is older than 20240110, so it would be chosen first if links counted.
    fs::create_directory_symlink(outside, m_root / "Alarm/20200101");
    SparseFile(m_root / "Alarm/20240110/a.jpg", 31 * kGiB);
    m_env.SAVE_SPACE_ALARM_LIMIT = 32;

    CFileCheck(m_view).CheckOnce(m_env);

    EXPECT_TRUE(fs::exists(outside / "keep.jpg"));
    EXPECT_TRUE(fs::is_symlink(m_root / "Alarm/20200101"));
    EXPECT_FALSE(fs::exists(m_root / "Alarm/20240110"));
    // Following the link would have added 40 GiB to the 31 and shown far more than 96.
    EXPECT_EQ(m_view.bars[CFileCheck::kAlarmBar].nPos, 96);
}

TEST_F(FileCheckTest, RunPassesUntilStopped) {
    // Set from the start, so Run makes one pass and then stops.
    pv::Event stop(true, true);
    m_env.SAVE_SPACE_ALARM_LIMIT = 10;
    m_env.SAVE_SPACE_FACE_LIMIT = 10;
    CFileCheck check(m_view);
    check.SetSettings(m_env);
    // The pass uses the copy taken above, not the caller's record.
    m_env.SAVE_SPACE_ALARM_LIMIT = 0;
    EXPECT_EQ(check.Run(stop), 1);
    // One report for each of the two bars: the pass ran once although the stop was already set.
    EXPECT_EQ(m_view.barCalls, 2);
    const int start = m_trace.Find("- [ PVT ] FileCheckThread Start.");
    ASSERT_GE(start, 0);
    const int brk = m_trace.Find("----- [ PVT ] FileCheckThread Stop Signal. Break.", start);
    ASSERT_GT(brk, start);
    // Searched from the break line on, so the close line must come after it.
    EXPECT_GT(m_trace.Find("- [ PVT ] FileCheckThread Close.", brk), brk);
}

}  // namespace
