/*
 * Runs CConfigIni on real files in a temporary directory and checks the values its members end up
 * with. The constructor does the work: it writes a missing file with the defaults, or reads an
 * existing one and leaves it unchanged. Each case therefore puts its text on disk first and then
 * builds a new object. Missing keys and unusable numbers fall back to the defaults, while the
 * colour and title lists take what they can from the text they find.
 */
#include "core/config/ConfigIni.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/log/LoggerEx.h"
#include "tests/support/locale.h"
#include "tests/support/loopback.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace fs = std::filesystem;

namespace {

class ConfigIniTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir = fs::temp_directory_path() / ("config_ini_test_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        // Only the path is set here. The file does not exist until a test calls Put, which is what
        // the missing-file test relies on.
        m_path = (m_dir / "Config.ini").string();
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // Binary mode keeps the line endings as given. The temporary stream closes at the end of the
    // statement, so the text is on disk before a CConfigIni is built.
    void Put(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }

    fs::path m_dir;
    std::string m_path;
};

// The values a program runs with when no key is set.
void ExpectDefaults(const CConfigIni& c) {
    EXPECT_FLOAT_EQ(c.m_fUpdateFrame, 0.001f);
    EXPECT_FLOAT_EQ(c.m_fBBOffsetValue, 0.8f);
    EXPECT_EQ(c.m_nKeepDrawTemp, 3000);
    EXPECT_EQ(c.m_nBlurKeepTickTime, 100);
    // These four zeros have no line in the file that is written when Config.ini is missing, so
    // that file does not show every setting.
    EXPECT_EQ(c.m_nDebugView, 0);
    EXPECT_EQ(c.m_nAdmin, 0);
    EXPECT_EQ(c.m_nNoAddBakc, 0);
    EXPECT_EQ(c.m_nRefreshTime, 0);
    EXPECT_FLOAT_EQ(c.m_fFixBaseTemp, 34.0f);
    EXPECT_FLOAT_EQ(c.m_fCutlineMinTemp, 30.0f);
    EXPECT_FLOAT_EQ(c.m_fCutlineMaxTemp, 42.0f);
    EXPECT_EQ(c.m_nMaxListCount, 2000);
    EXPECT_EQ(c.m_nListDelThresholdTime, 600000);
    EXPECT_EQ(c.m_nListKeepCount, 200);
    // Red sits in the low byte, green is shifted by 8 bits and blue by 16, matching the text
    // 238,118,41.
    EXPECT_EQ(c.m_clrHighlight, 238u + 118u * 256u + 41u * 65536u);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(c.m_aTitle[i].nSize, 40);
    EXPECT_EQ(c.m_aTitle[0].strWord, "Orvane Heat");
    // The title is the three words joined by single blanks; the sizes between them in the file are
    // left out.
    EXPECT_EQ(c.GetProgramTitle(), "Orvane Heat Check Point");
    EXPECT_EQ(c.GetUsbCamName(), "USB 3.0-Cam");
    EXPECT_FLOAT_EQ(c.m_fIgnoreWidthRatio, 0.30f);
    EXPECT_FLOAT_EQ(c.m_fIgnoreHeightRatio, 0.45f);
    EXPECT_EQ(c.m_nRadiusOffsetX, 30);
    EXPECT_EQ(c.m_nRadiusOffsetY, 20);
    const int levels[4] = {38, 18, 12, 8};
    const float targets[4] = {35.4f, 36.4f, 37.0f, 37.5f};
    // Index 0 belongs to the 1M keys and index 3 to the 4M keys.
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(c.m_aBBLevel[i], levels[i]);
        EXPECT_FLOAT_EQ(c.m_aBBTarget[i], targets[i]);
    }
}

TEST_F(ConfigIniTest, MissingFileIsWrittenWithTheDefaultsInOrder) {
    CConfigIni ini(m_path);
    EXPECT_EQ(Get(),
              "[GENERAL]\r\n"
              "UPDATE_FRAME=0.001\r\n"
              "BB_OFFSET_VALUE=0.8\r\n"
              "KEEP_DRAW_TEMP=3000\r\n"
              "BLUR_KEEP_TICK_TIME=100\r\n"
              "FIX_BASE_TEMP=34.0\r\n"
              "CUTLINE_MINTEMP=30.0\r\n"
              "CUTLINE_MAXTEMP=42.0\r\n"
              "MAX_LIST_COUNT=2000\r\n"
              "LIST_DEL_THRESHOLD_TIME=600000\r\n"
              "LIST_KEEP_COUNT=200\r\n"
              "HIGHLIGHT_RGBCOLOR=238,118,41\r\n"
              "PROGRAM_TITLE=Orvane Heat,40,Check,40,Point,40\r\n"
              "[DETECTION]\r\n"
              "IGNORE_WIDTH_RATIO=0.30\r\n"
              "IGNORE_HEIGHT_RATIO=0.45\r\n"
              "RADIUS_OFFSETX=30\r\n"
              "RADIUS_OFFSETY=20\r\n"
              "[BLACKBODY_CONFIG_8.1MM]\r\n"
              "BB_1M=38\r\n"
              "BB_2M=18\r\n"
              "BB_3M=12\r\n"
              "BB_4M=8\r\n"
              "TARGET_1M=35.4\r\n"
              "TARGET_2M=36.4\r\n"
              "TARGET_3M=37.0\r\n"
              "TARGET_4M=37.5\r\n");
    // The object that has just written the file must itself run with the same values, without
    // being built a second time.
    ExpectDefaults(ini);
}

TEST_F(ConfigIniTest, ExistingFileIsReadAndNeverRewritten) {
    const std::string text =
        "[general]\n"
        "debug_view = 1\n"
        "ADMIN=2\n"
        "NO_ADD_BAKC=1\n"
        "USB_CAM_NAME=\" Cam A \"\n"
        "KEEP_DRAW_TEMP=abc\n"
        "FIX_BASE_TEMP=36.5\n"
        "[BLACKBODY_CONFIG_8.1MM]\n"
        "TARGET_4M=38.25\n";
    // The text mixes lower-case section and key names, blanks around the equals sign and bare line
    // feeds, and all of it has to be understood. Quotes are dropped from a value, but the blanks
    // inside them stay.
    Put(text);
    CConfigIni ini(m_path);
    // Most keys are missing from this text, and they must not be added to the file: their defaults
    // exist in memory alone.
    EXPECT_EQ(Get(), text);
    EXPECT_EQ(ini.m_nDebugView, 1);
    EXPECT_EQ(ini.m_nAdmin, 2);
    EXPECT_EQ(ini.m_nNoAddBakc, 1);
    EXPECT_EQ(ini.GetUsbCamName(), " Cam A ");
    EXPECT_EQ(ini.m_nKeepDrawTemp, 3000);  // unparsable text reads the default
    EXPECT_FLOAT_EQ(ini.m_fFixBaseTemp, 36.5f);
    EXPECT_FLOAT_EQ(ini.m_aBBTarget[3], 38.25f);
    EXPECT_EQ(ini.m_nMaxListCount, 2000);  // missing keys read their defaults
    EXPECT_EQ(ini.GetProgramTitle(), "Orvane Heat Check Point");
}

TEST_F(ConfigIniTest, UnwritablePlaceRunsWithTheDefaults) {
    // /proc takes no new files, even from root; a folder named Config.ini
    // counts as a missing file that cannot be written.
    CConfigIni proc("/proc/Config.ini");
    // A failed write must neither throw nor leave members unset.
    ExpectDefaults(proc);
    EXPECT_FALSE(fs::exists("/proc/Config.ini"));

    fs::create_directory(m_path);
    CConfigIni folder(m_path);
    ExpectDefaults(folder);
    // The folder has to survive the attempt, with no file created inside it.
    EXPECT_TRUE(fs::is_directory(m_path));
    EXPECT_TRUE(fs::is_empty(m_path));
}

TEST_F(ConfigIniTest, HighlightColourTakesTheLowBytesOfRedGreenBlue) {
    const struct {
        const char* text;
        uint32_t colour;
    } cases[] = {
        {"255,0,0", 0x000000FF}, {"300,0,0", 0x0000002C},        {"0,0,255", 0x00FF0000},
        {"1,2,3", 0x00030201},   {"10,20", 0x0000140A},          {"7", 0x00000007},
        {"", 0x00000000},        {"1,2,3,4", 0x00030201},        {"x,2,3", 0x00030200},
        {"-1,0,0", 0x000000FF},  {" 16 , 32 , 64 ", 0x00402010},
    };
    // Each part keeps its low 8 bits: 300 - 256 = 44 = 0x2C, and -1 becomes 0xFF. Missing parts
    // and text such as x count as 0, and a fourth part is ignored. Unlike a single-number key, bad
    // text here does not bring back the default colour.
    for (const auto& c : cases) {
        Put(std::string("[GENERAL]\r\nHIGHLIGHT_RGBCOLOR=") + c.text + "\r\n");
        EXPECT_EQ(CConfigIni(m_path).m_clrHighlight, c.colour) << '"' << c.text << '"';
    }
}

TEST_F(ConfigIniTest, ProgramTitleTakesAtMostThreeWordPairs) {
    const struct {
        const char* text;
        const char* words[3];
        int sizes[3];
        const char* title;
    } cases[] = {
        {"A,30,B,20", {"A", "B", ""}, {30, 20, 0}, "A B "},
        {"A,30,B", {"A", "B", ""}, {30, 0, 0}, "A B "},
        {"A,1,B,2,C,3,D,4", {"A", "B", "C"}, {1, 2, 3}, "A B C"},
        {"Solo", {"Solo", "", ""}, {0, 0, 0}, "Solo  "},
        {"", {"", "", ""}, {0, 0, 0}, "  "},
    };
    // Words and sizes alternate, and a missing size reads as 0. The fourth pair, D,4, is dropped.
    // Both joining blanks stay even when words are empty, so Solo is followed by two. An empty
    // value is not a missing key: it gives three empty words and not the default title.
    for (const auto& c : cases) {
        Put(std::string("[GENERAL]\r\nPROGRAM_TITLE=") + c.text + "\r\n");
        CConfigIni ini(m_path);
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(ini.m_aTitle[i].strWord, c.words[i]) << c.text << " word " << i;
            EXPECT_EQ(ini.m_aTitle[i].nSize, c.sizes[i]) << c.text << " size " << i;
        }
        EXPECT_EQ(ini.GetProgramTitle(), c.title) << c.text;
    }
}

TEST_F(ConfigIniTest, OverlongValueIsCut) {
    Put("[GENERAL]\r\nUSB_CAM_NAME=" + std::string(2000, 'n') + "\r\n");
    // The first 1023 of the 2000 characters are kept; an overlong value is shortened, not replaced
    // by the default.
    EXPECT_EQ(CConfigIni(m_path).GetUsbCamName(), std::string(1023, 'n'));
}

}  // namespace

// Values no code can use read as their defaults, each with one line that
// names the key and the text.
TEST_F(ConfigIniTest, UnusableNumbersReadTheirDefaultsWithALogLine) {
    // Each line is refused for its own reason: nan and inf are not finite, 12abc has text after
    // the number, and 1e39 is beyond the float range of about 3.4e38. The two ends of the 32-bit
    // integer range are refused although they would fit. Blanks around 36.9 do no harm.
    Put("[GENERAL]\n"
        "FIX_BASE_TEMP=nan\n"
        "UPDATE_FRAME=inf\n"
        "MAX_LIST_COUNT=12abc\n"
        "LIST_KEEP_COUNT=-2147483648\n"
        "[DETECTION]\n"
        "IGNORE_WIDTH_RATIO=1e39\n"
        "RADIUS_OFFSETX=2147483647\n"
        "[BLACKBODY_CONFIG_8.1MM]\n"
        "BB_2M=junk\n"
        "TARGET_1M=-1e39\n"
        "TARGET_2M= 36.9 \n");
    pv::test::TraceCapture trace;
    // The echo is on just while the constructor runs, and the capture already exists by then, so
    // the lines counted below come from this one load.
    CLoggerEx::GetInstance().SetEcho(true);
    CConfigIni ini(m_path);
    CLoggerEx::GetInstance().SetEcho(false);
    EXPECT_FLOAT_EQ(ini.m_fFixBaseTemp, 34.0f);
    EXPECT_FLOAT_EQ(ini.m_fUpdateFrame, 0.001f);
    EXPECT_EQ(ini.m_nMaxListCount, 2000);
    EXPECT_EQ(ini.m_nListKeepCount, 200);
    EXPECT_FLOAT_EQ(ini.m_fIgnoreWidthRatio, 0.30f);
    EXPECT_EQ(ini.m_nRadiusOffsetX, 30);
    EXPECT_EQ(ini.m_aBBLevel[1], 18);
    EXPECT_FLOAT_EQ(ini.m_aBBTarget[0], 35.4f);
    EXPECT_FLOAT_EQ(ini.m_aBBTarget[1], 36.9f);  // a usable value is kept
    for (const char* line :
         {"Config.ini FIX_BASE_TEMP = [nan]", "Config.ini UPDATE_FRAME = [inf]",
          "Config.ini MAX_LIST_COUNT = [12abc]", "Config.ini LIST_KEEP_COUNT = [-2147483648]",
          "Config.ini IGNORE_WIDTH_RATIO = [1e39]", "Config.ini RADIUS_OFFSETX = [2147483647]",
          "Config.ini BB_2M = [junk]", "Config.ini TARGET_1M = [-1e39]"}) {
        // Exactly one line per key, with the text as it stood in the file between brackets; a
        // second read of the same key that logged again would fail here.
        EXPECT_EQ(trace.CountContaining(line), 1) << line;
    }
    // The usable value must leave no line, so the log names just the keys that fell back.
    EXPECT_EQ(trace.CountContaining("TARGET_2M"), 0);
}
