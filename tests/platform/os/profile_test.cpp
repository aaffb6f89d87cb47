/*
 * Checks reading and writing of INI-style settings against a real file in a temporary folder that
 * is rebuilt around each test. Put and Get move raw bytes past the code under test, so a test can
 * set up an exact file and then compare line endings and layout. Read goes through the code under
 * test and shows what a caller would see.
 */
#include "platform/os/profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace {

class ProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_dir = fs::temp_directory_path() / ("profile_test_" + std::to_string(getpid()));
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        m_path = (m_dir / "Test.ini").string();
    }
    void TearDown() override {
        // ReadOnlyFolderKeepsTheExistingFile takes the write permission away, and remove_all could
        // not empty the folder without it.
        fs::permissions(m_dir, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(m_dir);
    }
    // Binary mode keeps the bytes as given, and the temporary stream closes at the end of the
    // statement, so the text is in the file before the next call.
    void Put(const std::string& text) { std::ofstream(m_path, std::ios::binary) << text; }
    std::string Get() const {
        std::ifstream in(m_path, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // DEF is no value in the files read with it, so a missing key differs from a key with an empty
    // value, which gives "".
    std::string Read(const char* section, const char* key, const char* def = "DEF") {
        return pv::ReadProfileString(section, key, def, m_path);
    }

    fs::path m_dir;
    std::string m_path;
};

TEST_F(ProfileTest, ReadsValuesByTheRulesOfTheFormat) {
    Put("\xEF\xBB\xBF; a comment line\r\n"
        "[General]\r\n"
        "  Plain =  12.5  \r\n"
        "Quoted=\"  spaced  \"\r\n"
        "Single='x'\r\n"
        "Half=\"open\r\n"
        "Empty=\r\n"
        "Dup=first\r\n"
        "DUP=second\r\n"
        ";Hidden=1\r\n"
        "NoEquals\r\n"
        "Inline=a ; not a comment\r\n"
        "[Other]\n"
        "Plain=other\n"
        "[GENERAL]\n"
        "Late=never\n");
    struct Case {
        const char* section;
        const char* key;
        const char* expected;
    } cases[] = {
        {"General", "Plain", "12.5"},
        {"general", "PLAIN", "12.5"},
        {"General", "Quoted", "  spaced  "},
        {"General", "Single", "x"},
        {"General", "Half", "\"open"},
        {"General", "Empty", ""},
        {"General", "Dup", "first"},
        {"General", "Hidden", "DEF"},
        {"General", "NoEquals", "DEF"},
        {"General", "Inline", "a ; not a comment"},
        {"Other", "Plain", "other"},
        {"General", "Late", "DEF"},  // only the first [General] counts
        {"Missing", "Plain", "DEF"},
        {"General", "Missing", "DEF"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
}

TEST_F(ProfileTest, MissingFileOrFolderGivesTheTrimmedDefault) {
    EXPECT_EQ(Read("A", "B", "  dflt "), "dflt");
    // A folder at the file's own path exists but has no text to read and cannot be replaced by a
    // file.
    fs::create_directory(m_path);
    EXPECT_EQ(Read("A", "B", "x"), "x");
    EXPECT_FALSE(pv::WriteProfileString("A", "B", "1", m_path));
}

TEST_F(ProfileTest, WriteCreatesTheFileWithCrlf) {
    ASSERT_TRUE(pv::WriteProfileString("GENERAL", "A", "1", m_path));
    ASSERT_TRUE(pv::WriteProfileString("GENERAL", "B", "2", m_path));
    ASSERT_TRUE(pv::WriteProfileString("DETECTION", "C", "3", m_path));
    EXPECT_EQ(Get(), "[GENERAL]\r\nA=1\r\nB=2\r\n[DETECTION]\r\nC=3\r\n");
    EXPECT_EQ(Read("detection", "c"), "3");
}

TEST_F(ProfileTest, WriteReplacesOrAddsWithinTheFirstSection) {
    // The LF input must come back with CRLF throughout. The replaced line takes the caller's
    // spelling K while the header stays [S], the added key goes before the blank line, and the
    // later [s] keeps k=late.
    Put("; keep me\n[S]\nk=old\nother=1\n\n[T]\nx=1\n[s]\nk=late\n");
    ASSERT_TRUE(pv::WriteProfileString("s", "K", "new", m_path));
    ASSERT_TRUE(pv::WriteProfileString("S", "added", "v", m_path));
    EXPECT_EQ(Get(),
              "; keep me\r\n[S]\r\nK=new\r\nother=1\r\nadded=v\r\n\r\n[T]\r\nx=1\r\n[s]\r\n"
              "k=late\r\n");
    EXPECT_EQ(Read("S", "k"), "new");
}

TEST_F(ProfileTest, RefusesTextThatWouldBreakTheLineStructure) {
    Put("[S]\r\nk=1\r\n");
    const std::string before = Get();
    // Written as it is, this value would start a section of its own on the next line.
    EXPECT_FALSE(pv::WriteProfileString("S", "k", "1\r\n[Evil]", m_path));
    EXPECT_FALSE(pv::WriteProfileString("S]x", "k", "1", m_path));
    EXPECT_FALSE(pv::WriteProfileString("S", "a=b", "1", m_path));
    EXPECT_FALSE(pv::WriteProfileString("S", "", "1", m_path));
    EXPECT_FALSE(pv::WriteProfileString("", "k", "1", m_path));
    EXPECT_EQ(Get(), before);
}

// /proc takes no new files, even from root.
TEST_F(ProfileTest, UnwritableFolderFailsTheWrite) {
    const std::string path = "/proc/profile_test.ini";
    EXPECT_FALSE(pv::WriteProfileString("S", "k", "2", path));
    EXPECT_EQ(pv::ReadProfileString("S", "k", "1", path), "1");
}

TEST_F(ProfileTest, ReadOnlyFolderKeepsTheExistingFile) {
    if (geteuid() == 0)
        GTEST_SKIP() << "root ignores folder permissions";
    Put("[S]\r\nk=1\r\n");
    // Only the folder changes, after Put has made the file, so the refusal has to come from the
    // folder's permissions.
    fs::permissions(m_dir, fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(pv::WriteProfileString("S", "k", "2", m_path));
    EXPECT_EQ(Read("S", "k"), "1");
}

}  // namespace
