/*
 * Exercises PlaySoundFile and CloseSoundDevice from opening to the end notice. The fixture selects
 * the fake audio sink and gives each test a scratch folder for copies of the two warning sounds
 * under other names. An id of 0 means the sound did not open; an id other than 0 has to go back to
 * CloseSoundDevice. A trace capture tells failures that are logged from refusals that stay silent.
 */
#include "view/SoundPlayback.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>

#include "platform/media/sound.h"
#include "tests/platform/media/media_test_util.h"
#include "tests/support/locale.h"
#include "tests/support/loopback.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace {

namespace fs = std::filesystem;

const std::string kWav = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.wav";
const std::string kMp3 = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.mp3";

class SoundPlaybackTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::media::test::UseFakeAudioSink();
        // The process id keeps test processes running side by side out of each other's folder,
        // which TearDown removes whole.
        m_dir = fs::temp_directory_path() / ("sound_playback_test_" + std::to_string(getpid()));
        fs::create_directories(m_dir / "sounds.wav");
    }
    void TearDown() override { fs::remove_all(m_dir); }
    // A copy of the alarm sound under another name.
    std::string Copy(const std::string& from, const std::string& name) {
        const fs::path to = m_dir / name;
        fs::copy_file(from, to, fs::copy_options::overwrite_existing);
        return to.string();
    }
    fs::path m_dir;
};

// Only ".wav" and ".mp3" of the file name itself are opened, written so.
TEST_F(SoundPlaybackTest, TheExtensionChoosesWhatIsOpened) {
    // The refused names hold copies of the same sounds that open as kWav and kMp3, so the name
    // alone decides.
    const struct {
        std::string path;
        bool opened;
    } cases[] = {
        {kWav, true},
        {kMp3, true},
        {Copy(kWav, "ALARM.WAV"), false},
        {Copy(kMp3, "alarm.Mp3"), false},
        {Copy(kWav, "alarm.wav.bak"), false},
        {Copy(kWav, "alarm"), false},
        {Copy(kWav, "sounds.wav/alarm"), false},  // the dot of a folder
    };
    pv::test::TraceCapture trace;
    for (const auto& c : cases) {
        const uint32_t id = PlaySoundFile(c.path, "case", nullptr);
        EXPECT_EQ(id != 0, c.opened) << c.path;
        // The next case reuses the alias "case", which is free again only after this close.
        if (id != 0)
            CloseSoundDevice(id);
    }
    EXPECT_TRUE(trace.Lines().empty()) << trace.All();
}

TEST_F(SoundPlaybackTest, PlaysUntilTheWindowHearsTheEnd) {
    pv::media::test::NoticeQueue window;
    const uint32_t id = PlaySoundFile(kWav, "TestPlay", &window);
    ASSERT_NE(id, 0u);
    pv::media::test::Notice n;
    ASSERT_TRUE(window.Wait(&n, 5000));
    EXPECT_EQ(n.message, pv::media::kSoundNotifyMessage);
    EXPECT_EQ(n.wParam, pv::media::kNotifySuccessful);
    // The notice carries the id, so a window can tell which sound ended.
    EXPECT_EQ(n.lParam, static_cast<intptr_t>(id));
    CloseSoundDevice(id);
}

TEST_F(SoundPlaybackTest, FailuresAreTracedWithTheirText) {
    pv::test::TraceCapture trace;
    EXPECT_EQ(PlaySoundFile((m_dir / "missing.wav").string(), "gone", nullptr), 0u);
    EXPECT_TRUE(trace.Has(">> [ E ] PlaySoundFile Open Fail. [ " +
                          pv::media::SoundErrorText(pv::media::kSoundFileNotFound) + " ]"))
        << trace.All();
    const uint32_t id = PlaySoundFile(kWav, "twice", nullptr);
    ASSERT_NE(id, 0u);
    EXPECT_EQ(PlaySoundFile(kMp3, "twice", nullptr), 0u);  // the alias is taken
    CloseSoundDevice(id);
    // Without this, a line traced earlier could satisfy the check below.
    trace.Clear();
    CloseSoundDevice(id);
    EXPECT_TRUE(trace.Contains(">> [ E ] CloseSoundDevice Close Fail."));
}

}  // namespace
