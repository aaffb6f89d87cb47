// A 60 s run against the simulated camera at 30 frames per second with a
// drawing side that takes frames as the live view does: no frame may be
// dropped, every camera stamp comes in order, and resident memory stays flat
// after the first 10 s. Disabled by default (it takes a minute); run it with
//   camera_camera_manager_soak_test --gtest_also_run_disabled_tests
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include "camera/DetectFace.h"
#include "sim/people_scene.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/camera/camera_manager_support.h"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

long ResidentKiB() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

// Counts frames and checks their stamps on the processing thread; no
// storage grows while it runs.
class CountingObserver : public IObserver {
public:
    void Update(CSubject*, int code, uintptr_t wParam, intptr_t) override {
        if (code == CAMERA_NOTIFY_FRAME) {
            const uint32_t stamp = reinterpret_cast<const STRUCT_IR_FRAME*>(wParam)->dwStamp;
            if (m_last != 0 && stamp != m_last + 1)
                ++m_gaps;
            if (m_last != 0 && stamp <= m_last)
                ++m_outOfOrder;
            m_last = stamp;
            ++m_frames;
        } else if (code != CAMERA_NOTIFY_NO_FRAME) {
            ++m_states;
        }
    }
    std::atomic<uint32_t> m_frames{0}, m_gaps{0}, m_outOfOrder{0}, m_states{0};
    uint32_t m_last = 0;  // processing thread
};

class CameraSoakTest : public cmtest::CameraFixture {};

TEST_F(CameraSoakTest, DISABLED_SixtySecondsAtThirtyFramesPerSecond) {
    // The detector's clock runs fast, so it has learned the room and seen the
    // demo's first visitors well within the first 10 s.
    std::atomic<uint32_t> detectorTime{1000};
    CDetectFace detector(STRUCT_DETECT_CONFIG{}, [&] { return detectorTime += 200; });
    MakeManager(&detector);
    CountingObserver counter;
    m_manager->Attach(&counter, "soak");
    camsim::Settings settings;
    settings.scene = camsim::MakePeopleDemo();
    StartCamera(settings);
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(detector.SetImageSize(640, 480, 1920, 1080, &m_record));

    // The live view: one frame per paint, published, then given back.
    std::atomic<bool> stop{false};
    std::atomic<uint32_t> drawn{0}, drawnOutOfOrder{0};
    std::thread view([&] {
        uint32_t last = 0;
        while (!stop) {
            if (STRUCT_IR_FRAME* frame = m_pool.PopFeverReadBuffer()) {
                if (last != 0 && frame->dwStamp <= last)
                    ++drawnOutOfOrder;
                last = frame->dwStamp;
                m_pool.SetCurrentFever(frame);
                ++drawn;
            }
            std::this_thread::sleep_for(16ms);
        }
    });

    const auto start = Clock::now();
    std::this_thread::sleep_for(10s);
    const long residentAt10 = ResidentKiB();
    const uint32_t framesAt10 = counter.m_frames;
    const int detectorAt10 = detector.m_nState;
    std::this_thread::sleep_for(50s);
    const long residentAt60 = ResidentKiB();
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const uint32_t frames = counter.m_frames;
    const int fps = m_manager->m_nFps;
    stop = true;
    view.join();
    m_manager->Disconnect();
    m_manager->Detach(&counter);

    const uint64_t sent = m_sim->GetStats().framesSent;
    const size_t rawDrops = m_lines.CountContaining("IRImage WriteQ Buff Empty");
    const size_t poolDrops = m_lines.CountContaining("[ S ] [ FEVER ] WDFrameBuff Empty");
    std::printf(
        "soak: %.1f s, camera sent %llu frames, processed %u (%.1f per second, fps shown %d), "
        "drawn %u\n"
        "soak: stamp gaps %u, out of order %u (drawn %u), raw drops %zu, pool drops %zu\n"
        "soak: resident %ld KiB at 10 s, %ld KiB at 60 s (%+ld KiB); frames 10..60 s: %u; "
        "listed faces %d\n",
        seconds, static_cast<unsigned long long>(sent), frames, frames / seconds, fps, drawn.load(),
        counter.m_gaps.load(), counter.m_outOfOrder.load(), drawnOutOfOrder.load(), rawDrops,
        poolDrops, residentAt10, residentAt60, residentAt60 - residentAt10, frames - framesAt10,
        static_cast<int>(m_manager->m_nTempListCount));

    EXPECT_EQ(detectorAt10, kDetectReady);
    EXPECT_GT(m_manager->m_nTempListCount, 0);
    EXPECT_EQ(counter.m_gaps, 0u);
    EXPECT_EQ(counter.m_outOfOrder, 0u);
    EXPECT_EQ(drawnOutOfOrder, 0u);
    EXPECT_EQ(rawDrops, 0u);
    EXPECT_EQ(poolDrops, 0u);
    EXPECT_EQ(counter.m_states, 1u);  // connected, nothing else
    EXPECT_GE(frames + 2, sent);
    EXPECT_LT(residentAt60 - residentAt10, 1024);
}

}  // namespace
