/*
 * Plays short sounds through the fake output and checks the device calls by their status codes and
 * by the notices a target receives. A device is opened under an alias, addressed by the id this
 * yields, and played with a target to which the end of the sound is reported from outside the
 * test's own flow, so the tests wait on a queue with a time limit. Closing ends the id for good
 * but frees the alias.
 */
#include "platform/media/sound.h"

#include <gtest/gtest.h>

#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "tests/platform/media/media_test_util.h"

namespace {

namespace fs = std::filesystem;
using namespace pv::media;
using pv::media::test::Notice;
using pv::media::test::NoticeQueue;

const std::string kWav = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.wav";
const std::string kMp3 = std::string(PYROVANT_PROGRAM_DIR) + "warning_sound.mp3";
// The alarm sound lasts 0.6 s; a notice may take this long at most.
constexpr int kNoticeWaitMs = 5000;

class SoundTest : public ::testing::Test {
protected:
    // Runs before each test body, so the fake output is chosen before any sound is opened.
    void SetUp() override { pv::media::test::UseFakeAudioSink(); }
};

class SoundFileTest : public SoundTest, public ::testing::WithParamInterface<std::string> {};

// The end of the file reaches the target; seeking to the start and playing
// again loops it, as the main window does.
TEST_P(SoundFileTest, PlaysToTheEndAndLoops) {
    SoundId id = 0;
    ASSERT_EQ(OpenSound(GetParam(), "loop", &id), kSoundOk);
    ASSERT_NE(id, 0u);
    NoticeQueue target;
    ASSERT_EQ(PlaySound(id, &target), kSoundOk);
    // Each round takes the notice of the play before it, then starts the next one. Three plays
    // thus start from the beginning, two notices are taken here, and the third is left for the
    // wait after the loop.
    for (int round = 0; round < 2; ++round) {
        Notice n;
        ASSERT_TRUE(target.Wait(&n, kNoticeWaitMs)) << "round " << round;
        EXPECT_EQ(n.message, kSoundNotifyMessage);
        EXPECT_EQ(n.wParam, kNotifySuccessful);
        EXPECT_EQ(n.lParam, static_cast<intptr_t>(id));
        // Without the seek the device would still stand at its end and the next play would report
        // that at once, as checked below.
        ASSERT_EQ(SeekSoundToStart(id), kSoundOk);
        ASSERT_EQ(PlaySound(id, &target), kSoundOk);
    }
    // Standing at its end, a play reports the end at once.
    Notice n;
    ASSERT_TRUE(target.Wait(&n, kNoticeWaitMs));
    ASSERT_EQ(PlaySound(id, &target), kSoundOk);
    // 100 ms is far less than the 0.6 s of the sound, so a notice in that time cannot come from a
    // full replay.
    ASSERT_TRUE(target.Wait(&n, 100));
    EXPECT_EQ(n.wParam, kNotifySuccessful);
    EXPECT_EQ(CloseSound(id), kSoundOk);
}

INSTANTIATE_TEST_SUITE_P(WavAndMp3, SoundFileTest, ::testing::Values(kWav, kMp3));

TEST_F(SoundTest, WhatCannotBeOpenedGivesNoDevice) {
    // The process id keeps test programs running at the same time out of each other's folder.
    const fs::path dir = fs::temp_directory_path() / ("sound_test_" + std::to_string(getpid()));
    fs::create_directories(dir);
    const std::string text = (dir / "not_a_sound.wav").string();
    std::ofstream(text) << "plain text, no sound at all\n";
    const struct {
        std::string path;
        SoundStatus status;
    } cases[] = {
        {(dir / "missing.wav").string(), kSoundFileNotFound},
        {dir.string(), kSoundFileNotFound},  // a folder
        {"", kSoundFileNotFound},
        {text, kSoundCannotPlay},
    };
    for (const auto& c : cases) {
        // A value other than 0, so the check shows that a failed open clears the id and does not
        // just leave it alone.
        SoundId id = 99;
        EXPECT_EQ(OpenSound(c.path, "bad", &id), c.status) << c.path;
        EXPECT_EQ(id, 0u) << c.path;
    }
    fs::remove_all(dir);
}

TEST_F(SoundTest, AnAliasNamesOneOpenDeviceAtATime) {
    SoundId first = 0, second = 0;
    ASSERT_EQ(OpenSound(kWav, "output0", &first), kSoundOk);
    // A different file under the same alias: the name alone causes the refusal, and closing the
    // first device makes it usable again.
    EXPECT_EQ(OpenSound(kMp3, "output0", &second), kSoundAliasInUse);
    EXPECT_EQ(second, 0u);
    ASSERT_EQ(CloseSound(first), kSoundOk);
    ASSERT_EQ(OpenSound(kMp3, "output0", &second), kSoundOk);
    EXPECT_NE(second, first);  // ids are never handed out again
    EXPECT_EQ(CloseSound(second), kSoundOk);
}

TEST_F(SoundTest, ClosedOrUnknownDevicesAreRefused) {
    SoundId id = 0;
    ASSERT_EQ(OpenSound(kWav, "closed", &id), kSoundOk);
    ASSERT_EQ(CloseSound(id), kSoundOk);
    // A closed id, the 0 that a failed open yields, and a number not handed out here must all be
    // refused alike.
    for (SoundId bad : {id, SoundId{0}, SoundId{123456}}) {
        EXPECT_EQ(PlaySound(bad, nullptr), kSoundInvalidDevice);
        EXPECT_EQ(SeekSoundToStart(bad), kSoundInvalidDevice);
        EXPECT_EQ(StopSound(bad), kSoundInvalidDevice);
        EXPECT_EQ(CloseSound(bad), kSoundInvalidDevice);
    }
}

TEST_F(SoundTest, NoNoticeAfterStopOrClose) {
    NoticeQueue target;
    SoundId stopped = 0, closed = 0;
    ASSERT_EQ(OpenSound(kWav, "stopped", &stopped), kSoundOk);
    ASSERT_EQ(OpenSound(kWav, "closed", &closed), kSoundOk);
    ASSERT_EQ(PlaySound(stopped, &target), kSoundOk);
    ASSERT_EQ(PlaySound(closed, &target), kSoundOk);
    ASSERT_EQ(StopSound(stopped), kSoundOk);
    ASSERT_EQ(CloseSound(closed), kSoundOk);
    Notice n;
    // Both devices share this queue, so a single wait covers the stopped and the closed one.
    EXPECT_FALSE(target.Wait(&n, 1500));  // well past the sound's end
    // A stopped device goes on from where it stood.
    ASSERT_EQ(PlaySound(stopped, &target), kSoundOk);
    // This also shows that the earlier silence came from the stop and not from a target or device
    // that no longer worked.
    ASSERT_TRUE(target.Wait(&n, kNoticeWaitMs));
    EXPECT_EQ(n.lParam, static_cast<intptr_t>(stopped));
    EXPECT_EQ(CloseSound(stopped), kSoundOk);
}

TEST(SoundErrorTextTest, EveryStatusHasItsOwnText) {
    std::set<std::string> texts;
    // insert reports false for a text already in the set, so two statuses sharing one fail. 77
    // stands for a value without a name, which needs a text of its own too.
    for (SoundStatus s : {kSoundOk, kSoundFileNotFound, kSoundCannotPlay, kSoundAliasInUse,
                          kSoundInvalidDevice, kSoundNoSystem, kSoundDeviceError, SoundStatus{77}})
        EXPECT_TRUE(texts.insert(SoundErrorText(s)).second) << s;
    EXPECT_FALSE(SoundErrorText(kSoundFileNotFound).empty());
}

}  // namespace
