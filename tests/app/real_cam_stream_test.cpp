/*
 * Runs the visible camera stream against scripted devices and a clock that moves only when the
 * stream waits, then checks the opens, view states, history, trace text and pool contents. A test
 * fills the list of open scripts, builds a stream and calls Run on its own thread. Run comes back
 * once the stream gives up or sees the stop event, which a script can raise after its last frame.
 * The number of opens so far picks the script, so the order of the scripts is the order of
 * connection attempts.
 */
#include "app/RealCamStream.h"

#include <deque>
#include <functional>
#include <mutex>

#include <gtest/gtest.h>
#include <opencv2/core.hpp>

#include "platform/os/format.h"
#include "tests/app/app_test_support.h"

namespace {

using pv::devices::VideoCapture;
using pv::devices::VideoDevice;

// Time that passes only when the stream waits.
struct FakeClock : IStreamClock {
    uint32_t now = 1000;
    uint32_t Now() override { return now; }
    bool Wait(pv::Event& event, uint32_t ms) override {
        // An event that is already set costs no time; otherwise the whole wait passes at once, so
        // 2 s of reconnect delay take no real time.
        if (event.IsSet())
            return true;
        now += ms;
        return event.IsSet();
    }
};

// The three fill values differ, so swapped colour channels show up, and an even fill looks the
// same after mirroring or flipping.
cv::Mat Frame(int w = 1920, int h = 1080) {
    cv::Mat m(h, w, CV_8UC3, cv::Scalar(10, 20, 30));
    // Corners told apart: top left blue, top right green, bottom left red.
    m.at<cv::Vec3b>(0, 0) = {255, 0, 0};
    m.at<cv::Vec3b>(0, w - 1) = {0, 255, 0};
    m.at<cv::Vec3b>(h - 1, 0) = {0, 0, 255};
    return m;
}

// What one open of the device gives: opened or not, its size and its reads
// (an empty matrix is a failed read). After the last read: failed reads, or
// with stopAfter the stream's stop and the last frame once more.
struct OpenScript {
    // Tests fill these members by position, as in {true, 1280, 720, {...}, false}, so their order
    // must not change.
    bool opened = true;
    int width = 1920, height = 1080;
    std::vector<cv::Mat> frames;
    bool stopAfter = false;
};

// Plays back one script and keeps its own read position, so a new open starts again at the first
// frame.
class FakeCapture : public VideoCapture {
public:
    FakeCapture(OpenScript script, pv::Event* stop) : m_script(std::move(script)), m_stop(stop) {}
    bool IsOpened() const override { return m_script.opened && !m_released; }
    void RequestSize(int, int) override {}
    int Width() const override { return m_script.width; }
    int Height() const override { return m_script.height; }
    bool Read(cv::Mat& frame) override {
        // Must come before the failure check below, which would otherwise turn the end of the
        // script into a failed read. It needs at least one scripted frame, because back() is
        // called on the list.
        if (IsOpened() && m_next >= m_script.frames.size() && m_script.stopAfter) {
            // The stop is set before the frame is handed over, so the stream still receives one
            // good frame along with the signal.
            m_stop->Set();
            frame = m_script.frames.back();
            return true;
        }
        if (!IsOpened() || m_next >= m_script.frames.size()) {
            frame.release();
            return false;
        }
        // Assigning a cv::Mat shares its pixels, so the reader sees the script's own data. An
        // empty scripted matrix uses up its turn and reports a failed read.
        frame = m_script.frames[m_next++];
        return !frame.empty();
    }
    void Release() override { m_released = true; }
    std::string ApiName() const override { return "CAP_FAKE"; }

private:
    OpenScript m_script;
    pv::Event* m_stop;
    size_t m_next = 0;
    bool m_released = false;
};

class FakeDevices : public pv::devices::IVideoDevices {
public:
    FakeDevices(FakeClock& clock, pv::Event& stop) : m_clock(clock), m_stop(stop) {}
    std::vector<OpenScript> opens;  // one per Open; the last repeats
    // Mutable because Open is const yet has to log the fake time of the attempt.
    mutable std::vector<uint32_t> openTimes;

    std::vector<VideoDevice> List() const override { return {VideoDevice{0, "Cam", "", -1, ""}}; }
    std::unique_ptr<VideoCapture> Open(int index) const override {
        // Must agree with the index that the fixture's Run passes to the stream.
        EXPECT_EQ(index, 2);
        openTimes.push_back(m_clock.now);
        // Needs at least one script. With two scripts, five opens use 0, 1, 1, 1, 1.
        const size_t i = std::min(openTimes.size() - 1, opens.size() - 1);
        return std::make_unique<FakeCapture>(opens[i], &m_stop);
    }

private:
    FakeClock& m_clock;
    pv::Event& m_stop;
};

struct RecordingView : IRealStreamView {
    std::vector<int> states;
    std::vector<std::pair<std::string, uint32_t>> history;
    // No call has come yet while this is -1, which keeps it apart from a reported count of 0.
    int reconnectCount = -1;
    uint32_t frameTick = 0;
    void SetRealState(int state) override {
        // Repeats in a row are dropped, so a state reported again and again appears once and the
        // tests can compare the plain sequence of changes.
        if (states.empty() || states.back() != state)
            states.push_back(state);
    }
    void SetRealFrameTick(uint32_t tick) override { frameTick = tick; }
    void SetRealReconnectCount(int count) override { reconnectCount = count; }
    void AddHistoryMessage(const std::string& text, uint32_t colour) override {
        history.emplace_back(text, colour);
    }
};

class RealCamStreamTest : public ::testing::Test {
protected:
    void SetUp() override {
        pv::test::AppTestFolder("app_real_cam_stream_test");
        m_pool.Allocate(true);
    }

    int Run(CRealCamStream& stream) {
        return stream.Run(2, "Cam", m_stop, m_retryStop, m_connected);
    }

    FakeClock m_clock;
    pv::Event m_stop{true};
    pv::Event m_retryStop{true};
    pv::Event m_connected{true};
    // Keeps references to the clock and the stop event, so it is declared after them and destroyed
    // before them.
    FakeDevices m_devices{m_clock, m_stop};
    CFrameBufferPool m_pool;
    STRUCT_CAMERA_RECORD m_record;
    RecordingView m_view;
    pv::test::TraceCapture m_trace;
    pv::test::LogEcho m_echo;
};

TEST(RealCamFrame, BadFrames) {
    cv::Mat marked = Frame();
    // The reshape gives a one-row, one-channel view of the same pixels, so columns 0 to 29 are the
    // first 30 bytes, that is the first 10 pixels of 3 bytes.
    marked.reshape(1, 1).colRange(0, 30).setTo(0xCD);
    cv::Mat almost = Frame();
    // One byte short of the pattern, which fixes the limit at exactly 30.
    almost.reshape(1, 1).colRange(0, 29).setTo(0xCD);
    struct Case {
        const char* what;
        bool readOk;
        cv::Mat frame;
        bool good;
    } cases[] = {
        {"good", true, Frame(), true},
        {"read failed", false, Frame(), false},
        {"empty", true, cv::Mat(), false},
        {"first 30 bytes 0xCD", true, marked, false},
        {"only 29 bytes 0xCD", true, almost, true},
        {"wrong size", true, Frame(1280, 720), false},
        {"16 bits", true, cv::Mat(1080, 1920, CV_16UC3, cv::Scalar(1)), false},
    };
    for (const Case& c : cases) {
        const char* why = nullptr;
        EXPECT_EQ(CRealCamStream::IsGoodFrame(c.readOk, c.frame, &why), c.good) << c.what;
    }
}

TEST_F(RealCamStreamTest, WrongSizeIsRefusedWithoutRetry) {
    // The device and its frame agree on 1280x720, so the refusal comes from the size itself and
    // not from a mismatch between the two.
    m_devices.opens = {{true, 1280, 720, {Frame(1280, 720)}, false}};
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
    EXPECT_EQ(Run(stream), 1);
    EXPECT_EQ(m_devices.openTimes.size(), 1u);
    EXPECT_EQ(m_view.states, std::vector<int>{REAL_STATE_GIVE_UP_NAMED});
    // Set although the connection failed: the event says that the first attempt is over, not that
    // it worked.
    EXPECT_TRUE(m_connected.IsSet());
    EXPECT_TRUE(m_trace.Has("* [ RT ] Can`t Connect Camera. [ 2 ][ Cam ]"));
    ASSERT_EQ(m_view.history.size(), 1u);  // only "Connecting to ..."
    EXPECT_EQ(m_view.history[0].first, "Connecting to the visible camera Cam...");
}

TEST_F(RealCamStreamTest, CameraThatDoesNotOpen) {
    m_devices.opens = {{false, 1920, 1080, {}, false}};
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
    Run(stream);
    EXPECT_EQ(m_view.states, std::vector<int>{REAL_STATE_FIRST_FAIL});
    EXPECT_TRUE(m_connected.IsSet());
    EXPECT_TRUE(m_trace.Has("* [ RT ] RealCamera Connect Fail."));
}

// Fails after its first frame and never comes back: four reconnects 2 s
// apart, then state 1 and no red history line.
TEST_F(RealCamStreamTest, BrokenStreamReconnectsFourTimesThenFails) {
    // The first open delivers one frame; later opens succeed but never deliver. One open plus four
    // reconnects make the five expected below.
    m_devices.opens = {{true, 1920, 1080, {Frame()}, false}, {true, 1920, 1080, {}, false}};
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
    Run(stream);

    ASSERT_EQ(m_devices.openTimes.size(), 5u);
    for (size_t i = 1; i < m_devices.openTimes.size(); ++i) {
        const uint32_t gap = m_devices.openTimes[i] - m_devices.openTimes[i - 1];
        EXPECT_GE(gap, 2000u) << i;
        // The 100 ms of slack leave room for the short waits the stream makes besides the 2 s
        // pause.
        EXPECT_LT(gap, 2100u) << i;
    }
    EXPECT_EQ(m_view.states,
              (std::vector<int>{REAL_STATE_DELIVERING, REAL_STATE_CONNECTING, REAL_STATE_GIVE_UP}));
    EXPECT_TRUE(m_stop.IsSet());
    // One frame did arrive, so the stream still counts as started after the failure, unlike in the
    // test where none ever comes.
    EXPECT_TRUE(stream.IsStreamStarted());
    // Failed attempts are not counted here, only reconnects that brought the picture back.
    EXPECT_EQ(stream.GetReconnectCount(), 0);
    ASSERT_EQ(m_view.history.size(), 2u);
    EXPECT_EQ(m_view.history[1],
              std::make_pair(std::string("Visible camera Cam connected."), uint32_t{0x00FF00}));
    for (int k = 1; k <= 3; ++k)
        EXPECT_TRUE(
            m_trace.Has(pv::StrFormat(">>> [E] [ RT-STRM ] RealCam readFrame is Empty or "
                                      "Incorrect Data. Retry [ %d / 3 ]",
                                      k)));
    EXPECT_TRUE(
        m_trace.Has(">>> [E] [ RT-STRM ] RealCam Reconnect Retry MaxCount Over. Connect Fail..."));
    EXPECT_TRUE(m_trace.Has("* [ RT ] StreamThread Close."));
}

TEST_F(RealCamStreamTest, NoFrameEverGivesStateFiveAndRedHistory) {
    m_devices.opens = {{true, 1920, 1080, {}, false}};
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
    Run(stream);
    EXPECT_EQ(m_devices.openTimes.size(), 5u);
    // With no frame so far the states differ from those of a broken stream: RECONNECTING in place
    // of CONNECTING, and the named give-up at the end.
    EXPECT_EQ(m_view.states, (std::vector<int>{REAL_STATE_RECONNECTING, REAL_STATE_GIVE_UP_NAMED}));
    ASSERT_EQ(m_view.history.size(), 2u);
    // Red is in the low byte of the colour, so 0x0000FF is red.
    EXPECT_EQ(m_view.history[1].second, 0x0000FFu);
    EXPECT_FALSE(stream.IsStreamStarted());
}

// A reconnect that succeeds counts, resets the attempts and streams on.
TEST_F(RealCamStreamTest, ReconnectThatSucceeds) {
    // The second open works but gives no frame, so it must not count as a reconnect; the third
    // delivers, which makes the total 1 after three opens.
    m_devices.opens = {{true, 1920, 1080, {Frame()}, false},
                       {true, 1920, 1080, {}, false},
                       {true, 1920, 1080, {Frame(), Frame()}, true}};
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
    Run(stream);
    EXPECT_EQ(m_devices.openTimes.size(), 3u);
    EXPECT_EQ(stream.GetReconnectCount(), 1);
    EXPECT_EQ(m_view.reconnectCount, 1);
    EXPECT_TRUE(m_trace.Has("* [ RT-STRM ] RealCam Reconnect Success. ReconnectTotalCount[ 1 ]"));
    EXPECT_EQ(m_view.states, (std::vector<int>{REAL_STATE_DELIVERING, REAL_STATE_CONNECTING,
                                               REAL_STATE_DELIVERING}));
}

// The retry stop ends a reconnect without the remaining attempts.
TEST_F(RealCamStreamTest, StopDuringReconnect) {
    m_devices.opens = {{true, 1920, 1080, {Frame()}, false}, {true, 1920, 1080, {}, false}};
    // Set before the run, so the reconnect loop finds it at once and the device is opened only the
    // first time.
    m_retryStop.Set();
    m_stop.Reset();
    struct StopOnRetry : FakeClock {
        pv::Event* stop;
        bool Wait(pv::Event& event, uint32_t ms) override {
            // The retry stop ends only the reconnect loop. This is the one event set beforehand,
            // so a 1 ms wait that finds its event set marks that moment, and the main stop is
            // raised to end the stream as well.
            if (ms == 1 && event.IsSet())
                stop->Set();
            return FakeClock::Wait(event, ms);
        }
    } clock;
    clock.stop = &m_stop;
    CRealCamStream stream(m_devices, m_pool, m_record, m_view, &clock);
    Run(stream);
    EXPECT_EQ(m_devices.openTimes.size(), 1u);
    EXPECT_TRUE(m_trace.Has("* [ RT-STRM ] RealCam RetryConnectLoop Stop Signal. Break."));
    EXPECT_TRUE(m_trace.Has("* [ RT-STRM ] StreamThread Stop Signal. Break."));
}

// Each frame reaches the pool as BGRA, mirrored and flipped as the record says.
TEST_F(RealCamStreamTest, FramesReachThePoolMirroredAndFlipped) {
    struct Case {
        int mirror, flip;
        cv::Point blueAt;  // where the source's top-left pixel lands
    } cases[] = {
        {0, 0, {0, 0}},
        {1, 0, {1919, 0}},
        {0, 1, {0, 1079}},
        {1, 1, {1919, 1079}},
    };
    for (const Case& c : cases) {
        // The script of the previous case ended by setting the stop, which would end this run too
        // if it stayed set.
        m_stop.Reset();
        m_record.env.MIRROR_ENABLE = c.mirror;
        m_record.env.FLIP_ENABLE = c.flip;
        m_devices.openTimes.clear();
        m_devices.opens = {{true, 1920, 1080, {Frame()}, true}};
        CRealCamStream stream(m_devices, m_pool, m_record, m_view, &m_clock);
        Run(stream);
        cv::Mat shown;
        ASSERT_TRUE(m_pool.CopyCurrentReal(shown));
        ASSERT_EQ(shown.type(), CV_8UC4);
        // blueAt is x, y while the check below takes row, column. Mirroring moves x from 0 to 1920
        // - 1 = 1919, and flipping moves y from 0 to 1080 - 1 = 1079.
        EXPECT_EQ(shown.at<cv::Vec4b>(c.blueAt), cv::Vec4b(255, 0, 0, 255)) << c.mirror << c.flip;
        EXPECT_EQ(shown.at<cv::Vec4b>(540, 960), cv::Vec4b(10, 20, 30, 255));
    }
    EXPECT_EQ(m_record.viewReal.nImageWidth, 1920);
    EXPECT_EQ(m_record.viewReal.nImageHeight, 1080);
    // Every buffer is free again but the published one.
    EXPECT_EQ(m_pool.GetRealFreeCount(), 4u);
    EXPECT_EQ(m_pool.GetRealReadyCount(), 0u);
}

}  // namespace
