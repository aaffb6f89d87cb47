// CLoggerEx: the day file chosen at write time, line format and cap, dropped
// lines without a Log folder, the last pass at destruction, order under many
// threads, and formatting that ignores the process locale.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/log/LoggerEx.h"
#include "platform/os/clock.h"
#include "platform/os/debug.h"
#include "platform/os/module.h"
#include "tests/support/clock.h"
#include "tests/support/locale.h"
#include "tests/support/scratch_folder.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;
using pv::test::TraceCapture;
using pv::test::UseGermanLocale;

namespace {

// Values are narrowed to 16 bits without a check, so pass real calendar values. Fields of
// LocalTime not set here stay 0.
pv::LocalTime At(int y, int mo, int d, int h, int mi, int s, int ms) {
    pv::LocalTime t{};
    t.year = static_cast<uint16_t>(y);
    t.month = static_cast<uint16_t>(mo);
    t.day = static_cast<uint16_t>(d);
    t.hour = static_cast<uint16_t>(h);
    t.minute = static_cast<uint16_t>(mi);
    t.second = static_cast<uint16_t>(s);
    t.milliseconds = static_cast<uint16_t>(ms);
    return t;
}

// Binary mode keeps each CRLF as it is in the file. A file that cannot be opened gives an empty
// string, so ReadLines then returns no lines and the caller's comparison fails.
std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Lines of a log file without their CRLF; fails on a line without one.
std::vector<std::string> ReadLines(const fs::path& path) {
    const std::string text = ReadFile(path);
    std::vector<std::string> lines;
    size_t start = 0;
    // For "a\r\nb\r\n", the first pass finds the CRLF at 1 and moves start to 3, the second finds
    // it at 4 and moves start to 6, the size of the text, which ends the loop.
    while (start < text.size()) {
        const size_t end = text.find("\r\n", start);
        EXPECT_NE(end, std::string::npos) << "line without CRLF";
        // EXPECT_NE reports but does not leave the function. Without the break, npos + 2 would
        // wrap round to 1 and the loop would run over the text again.
        if (end == std::string::npos)
            break;
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

// Fixture with a clock set by hand and a logger that writes nothing until StartThread(). Most
// tests queue lines, start the thread and destroy the logger, whose last pass writes what is still
// queued; after that the file is complete and can be read.
class LoggerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // With an empty root, "Log" would be a relative path, and the remove_all in one test would
        // work in the current directory.
        ASSERT_FALSE(m_root.empty());
        pv::SetProgramFolder(m_root.string());
        m_logFolder = m_root / "Log";
        // The source of the "[14:07:09]" stamp and the "20210305" file name in tests that do not
        // set the clock themselves.
        SetClock(At(2021, 3, 5, 14, 7, 9, 0));
    }
    void TearDown() override {
        // First, so that a logger still running after a failed ASSERT makes its last pass before
        // the program folder is changed.
        m_logger.reset();
        pv::SetProgramFolder(std::string());
    }
    void SetClock(const pv::LocalTime& t) { m_clock.Set(t); }
    // A logger set up as the program does at start-up (thread not yet run).
    CLoggerEx& MakeLogger(bool withFolder = true) {
        // create_directory accepts a folder that is already there, so a test may create it and put
        // files in it beforehand. With false the folder stays missing, and the logger is expected
        // not to create it.
        if (withFolder)
            fs::create_directory(m_logFolder);
        m_logger = std::make_unique<CLoggerEx>();
        m_logger->SetLogFolder(pv::ProgramFolder() + "Log/");
        return *m_logger;
    }
    // An empty queue means the lines were taken, not that they are in the file, so tests read the
    // file only after destroying the logger. There is no timeout: with lines queued and no thread
    // running, this would not return.
    void WaitUntilTaken() {
        while (m_logger->GetQueueLength() != 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    fs::path LogFile(const char* date) const {
        return m_logFolder / (std::string(date) + "Log.txt");
    }

    // m_root is initialised from m_scratch, so m_scratch must stand before it. m_logger stands
    // last and is destroyed first, while the clock and the folder still exist.
    pv::test::ScratchFolder m_scratch{"pv_logger"};
    const fs::path m_root = m_scratch.Path();
    fs::path m_logFolder;
    pv::test::ManualClock m_clock;
    std::unique_ptr<CLoggerEx> m_logger;
};

TEST_F(LoggerTest, LineGoesIntoTheFileOfTheDayItIsWritten) {
    struct Case {
        const char* name;
        // The clock at three moments. The stamp must come from queued and the file name from
        // written: in the second case a line stamped 23:59:59 goes into the file of 1 January. The
        // third case has day 5 in both months, so comparing only the day of the month would pick
        // the wrong file.
        pv::LocalTime folderSet, queued, written;
        const char* file;
        const char* line;
    } cases[] = {
        {"same day", At(2021, 3, 5, 9, 0, 0, 0), At(2021, 3, 5, 14, 7, 9, 0),
         At(2021, 3, 5, 14, 7, 9, 100), "20210305", "[14:07:09] entry"},
        {"queued before midnight, written after", At(2021, 12, 31, 23, 59, 59, 950),
         At(2021, 12, 31, 23, 59, 59, 950), At(2022, 1, 1, 0, 0, 0, 10), "20220101",
         "[23:59:59] entry"},
        {"same day of the month, next month", At(2021, 1, 5, 12, 0, 0, 0),
         At(2021, 2, 5, 12, 0, 1, 0), At(2021, 2, 5, 12, 0, 1, 0), "20210205", "[12:00:01] entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Every case expects exactly one file, so those of the case before must go.
        fs::remove_all(m_logFolder);
        SetClock(c.folderSet);
        CLoggerEx& logger = MakeLogger();
        SetClock(c.queued);
        logger.AddLog("entry");
        SetClock(c.written);
        // Started only after the clock stands at the time of writing; a thread already running
        // could write the line under the earlier date.
        logger.StartThread();
        WaitUntilTaken();
        m_logger.reset();
        std::vector<fs::path> files;
        for (const auto& e : fs::directory_iterator(m_logFolder))
            files.push_back(e.path());
        ASSERT_EQ(files.size(), 1u);
        EXPECT_EQ(files[0], LogFile(c.file));
        EXPECT_EQ(ReadLines(files[0]), std::vector<std::string>{c.line});
    }
}

TEST_F(LoggerTest, ExistingFileIsAppendedTo) {
    fs::create_directory(m_logFolder);
    // The temporary stream is closed at the end of this statement, so the text is in the file
    // before the logger opens it.
    std::ofstream(LogFile("20210305"), std::ios::binary) << "[01:02:03] earlier\r\n";
    CLoggerEx& logger = MakeLogger();
    logger.AddLog("later");
    logger.StartThread();
    m_logger.reset();
    EXPECT_EQ(ReadLines(LogFile("20210305")),
              (std::vector<std::string>{"[01:02:03] earlier", "[14:07:09] later"}));
}

TEST_F(LoggerTest, WithoutTheLogFolderLinesAreDroppedAndNothingIsCreated) {
    CLoggerEx& logger = MakeLogger(false);
    logger.StartThread();
    for (int round = 0; round < 3; ++round) {
        for (int i = 0; i < 50; ++i)
            logger.Log("line %d", i);
        WaitUntilTaken();  // dropped each pass: the queue does not grow
    }
    m_logger.reset();
    EXPECT_FALSE(fs::exists(m_logFolder));
    // The root must be empty as well, so the lines were not written to some other place below it.
    EXPECT_TRUE(fs::is_empty(m_root));
}

TEST_F(LoggerTest, LoggingResumesOnceTheFolderExists) {
    CLoggerEx& logger = MakeLogger(false);
    logger.StartThread();
    logger.AddLog("lost");
    // Without this wait "lost" could still be queued when the folder appears, and would then be
    // written too.
    WaitUntilTaken();
    fs::create_directory(m_logFolder);
    logger.AddLog("kept");
    m_logger.reset();
    EXPECT_EQ(ReadLines(LogFile("20210305")), std::vector<std::string>{"[14:07:09] kept"});
}

TEST_F(LoggerTest, LinesQueuedAtDestructionAreWrittenInALastPass) {
    CLoggerEx& logger = MakeLogger();
    logger.AddLog("first");
    logger.StartThread();
    WaitUntilTaken();  // the next pass is an interval away
    for (int i = 0; i < 20; ++i)
        logger.Log("##### Pyrovant %d End! #####", i);
    m_logger.reset();
    const std::vector<std::string> lines = ReadLines(LogFile("20210305"));
    // "first" and the 20 lines of the loop.
    ASSERT_EQ(lines.size(), 21u);
    EXPECT_EQ(lines.back(), "[14:07:09] ##### Pyrovant 19 End! #####");
}

// The last pass belongs to a started thread. If StartThread() was never called, destruction
// discards the queue.
TEST_F(LoggerTest, LoggerThatNeverRanWritesNothing) {
    CLoggerEx& logger = MakeLogger();
    logger.AddLog("never written");
    m_logger.reset();
    EXPECT_TRUE(fs::is_empty(m_logFolder));
}

TEST_F(LoggerTest, MessageOfAddLogIsWrittenUnchanged) {
    CLoggerEx& logger = MakeLogger();
    // AddLog takes finished text, so the percent signs must not be read as a format. In the next
    // call the same holds for an argument of Log: it is inserted and not formatted again.
    logger.AddLog("100% done %s %d %n %%");
    logger.Log("%s", "50% %d");
    logger.StartThread();
    m_logger.reset();
    EXPECT_EQ(ReadLines(LogFile("20210305")),
              (std::vector<std::string>{"[14:07:09] 100% done %s %d %n %%", "[14:07:09] 50% %d"}));
}

TEST_F(LoggerTest, LongLinesAreCutAt1023BytesWithoutSplittingACharacter) {
    // 11 bytes, which count towards the 1023, so 1012 are left for the message. The first case
    // fills them exactly. In the third, 11 + 1011 bytes make 1022, and the two-byte character
    // would take bytes 1023 and 1024, so the line ends at 1022.
    const size_t stamp = std::string("[14:07:09] ").size();
    struct Case {
        std::string message;
        std::string expected;
    } cases[] = {
        {std::string(1023 - stamp, 'a'), std::string(1023 - stamp, 'a')},
        {std::string(3000, 'b'), std::string(1023 - stamp, 'b')},
        // The two-byte character would end at byte 1024: it goes whole.
        {std::string(1022 - stamp, 'c') + "\xC3\xA9" + "tail", std::string(1022 - stamp, 'c')},
    };
    CLoggerEx& logger = MakeLogger();
    for (const Case& c : cases)
        logger.AddLog(c.message);
    logger.StartThread();
    m_logger.reset();
    const std::vector<std::string> lines = ReadLines(LogFile("20210305"));
    ASSERT_EQ(lines.size(), 3u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_LE(lines[i].size(), CLoggerEx::kMaxLineBytes);
        EXPECT_EQ(lines[i], "[14:07:09] " + cases[i].expected) << i;
    }
}

TEST_F(LoggerTest, LinesFromManyThreadsKeepTheirOrder) {
    constexpr int kThreads = 8, kLines = 400;
    CLoggerEx& logger = MakeLogger();
    logger.StartThread();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it while the threads run.
        threads.emplace_back([&logger, t] {
            for (int n = 0; n < kLines; ++n)
                logger.Log("t%d n%d", t, n);
        });
    }
    // The threads use the logger by reference, so all must have ended before it is destroyed.
    for (auto& th : threads)
        th.join();
    m_logger.reset();
    const std::vector<std::string> lines = ReadLines(LogFile("20210305"));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // next[t] is the number expected next from thread t. Lines of different threads may mix
    // freely: t0 n0, t3 n0, t0 n1 passes, while t0 n0, t0 n2 fails at the second line.
    std::vector<int> next(kThreads, 0);
    for (const std::string& line : lines) {
        int t = -1, n = -1;
        // Both numbers must be found, so a line broken up by another thread fails here.
        ASSERT_EQ(std::sscanf(line.c_str(), "[14:07:09] t%d n%d", &t, &n), 2) << line;
        ASSERT_EQ(n, next[t]) << line;
        ++next[t];
    }
}

TEST_F(LoggerTest, EchoSendsTheBareMessageToTheDebuggerOnce) {
    CLoggerEx& logger = MakeLogger();
    TraceCapture trace;
    logger.Log("quiet %d", 1);
    logger.SetEcho(true);
    logger.Log("[ PVT ] value %d", 2);
    logger.AddLog("plain 3%");
    // The thread was never started, so the echo comes from the calls themselves and not from
    // writing the file. "quiet 1" is missing because it was logged before SetEcho(true).
    EXPECT_EQ(trace.Lines(), (std::vector<std::string>{"[ PVT ] value 2", "plain 3%"}));
}

TEST(DebugPrint, GoesToTheDebuggerOnly) {
    TraceCapture trace;
    DebugPrint("[ %s ] Start.", "CStartDlg::OnInitDialog");
    std::string out = "old";
    // The function returns the very string it was given, and the old content is replaced, not
    // appended to.
    EXPECT_EQ(&FormatString(out, "%s - %d", "name", 7), &out);
    EXPECT_EQ(out, "name - 7");
    EXPECT_EQ(trace.Lines(), std::vector<std::string>{"[ CStartDlg::OnInitDialog ] Start."});
}

TEST_F(LoggerTest, NumbersIgnoreTheProcessLocale) {
    if (!UseGermanLocale())
        GTEST_SKIP() << "de_DE.UTF-8 not available";
    char probe[16];
    // snprintf follows the process locale, so "37,0" proves that the comma is in force. Without
    // this check the test could pass with nothing to ignore.
    std::snprintf(probe, sizeof probe, "%.1f", 37.0);
    EXPECT_STREQ(probe, "37,0");  // the locale is really in force
    CLoggerEx& logger = MakeLogger();
    logger.Log("%.1f %.2f", 37.0, -0.5);
    std::string out;
    FormatString(out, "%.1f", 36.5);
    // The locale belongs to the whole process, so it is set back for later tests, but only after
    // Log and FormatString have run under the German one.
    std::setlocale(LC_ALL, "C");
    EXPECT_EQ(out, "36.5");
    logger.StartThread();
    m_logger.reset();
    EXPECT_EQ(ReadLines(LogFile("20210305")), std::vector<std::string>{"[14:07:09] 37.0 -0.50"});
}

TEST(LoggerSingleton, IsOneObject) {
    EXPECT_EQ(&CLoggerEx::GetInstance(), &CLoggerEx::GetInstance());
}

}  // namespace
