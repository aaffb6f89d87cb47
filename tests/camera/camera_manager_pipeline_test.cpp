// The receive and processing threads end to end against the simulated camera,
// and the pipeline's steps on frames of their own: raw-buffer circulation,
// detection from the 100th frame, the display range, smoothing and its
// radius rules, the frame rate.
#include <atomic>
#include <cmath>
#include <thread>

#include "camera/DetectFace.h"
#include "core/config/Isotherm.h"
#include "sim/blackbody_scene.h"
#include "sim/people_scene.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/camera/camera_manager_support.h"
#include "tests/support/scenes.h"

namespace {

using namespace std::chrono_literals;
using cmtest::kWaitMs;

constexpr int kW = 640, kH = 480;

// Repeats one picture four times, so the people stay where they are as the scene advances. The
// tests use 0 for the empty room.
std::shared_ptr<const camsim::Scene> RoomWith(int people) {
    camsim::PeopleFrame frame;
    frame.people = pv::test::PeopleSideBySide(people);
    return camsim::MakePeopleScene({frame, frame, frame, frame});
}

// What the observer saw of one processed frame.
struct Seen {
    uint32_t frameCount;
    uint32_t stamp;
    int targets;
    // Stays true for frames with no target or one, as there is no pair to compare.
    bool sorted;
    float faceTemp;  // first target
    STRUCT_ROI_STATS roi0;
    uint32_t palettedPixel;
};

// Record runs in the observer's frame callback and SeenFrames on the test thread, with m_seenLock
// between them. Tests that replace the manager call MakeManager before anything else uses it.
class CameraPipelineTest : public cmtest::CameraFixture {
protected:
    void Record(const STRUCT_IR_FRAME* f) {
        Seen s{};
        // The count is read from the manager during the callback, so it belongs to the frame being
        // recorded.
        s.frameCount = m_manager->m_nFrameCount;
        s.stamp = f->dwStamp;
        s.targets = f->nTargetCount;
        s.sorted = true;
        // Compares neighbours with <=, so two faces with the same left edge still count as sorted.
        for (int i = 1; i < f->nTargetCount; ++i)
            s.sorted = s.sorted && f->targets[i - 1].rcFace.left <= f->targets[i].rcFace.left;
        s.faceTemp = f->nTargetCount > 0 ? f->targets[0].fTemp : 0.0f;
        s.roi0 = f->roiStats[0];
        // The pixel in row 240, column 320, the middle of a 640 x 480 image.
        s.palettedPixel = f->pPaletted[kW * 240 + 320];
        std::lock_guard<std::mutex> guard(m_seenLock);
        m_seen.push_back(s);
    }
    std::vector<Seen> SeenFrames() {
        std::lock_guard<std::mutex> guard(m_seenLock);
        return m_seen;
    }

    std::mutex m_seenLock;
    std::vector<Seen> m_seen;
};

TEST_F(CameraPipelineTest, ProcessedFramesWithTemperaturesFacesRegionsAndColoursReachTheObserver) {
    std::atomic<uint32_t> detectorTime{1000};
    // The detector's clock moves by 200 on each reading, and += returns the new value, so it reads
    // 1200, then 1400, and so on. Learning therefore depends on how often the clock is read and
    // not on how fast the machine runs.
    CDetectFace detector(STRUCT_DETECT_CONFIG{}, [&] { return detectorTime += 200; });
    MakeManager(&detector);
    m_config->m_fFixBaseTemp = 0.0f;  // temperatures as measured
    m_observer.SetOnFrame([this](const STRUCT_IR_FRAME* f) { Record(f); });
    camsim::Settings settings;
    settings.frameRate = 0;
    settings.scene = RoomWith(0);
    StartCamera(settings);
    ASSERT_TRUE(Connect());
    // The main window sizes the detector when it hears of the connection.
    ASSERT_TRUE(detector.SetImageSize(kW, kH, 1920, 1080, &m_record));
    // The application context is a singleton that may already hold events from earlier, so the
    // check at the end counts from here.
    const size_t eventsBefore = CAppContext::GetInstance().GetEventCount();

    // The detector learns the empty room from the 100th frame on; then people come.
    const auto until = std::chrono::steady_clock::now() + 20s;
    // The deadline is shared with the wait for faces below, which gets only what is left of the 20
    // seconds. The loop can also end by timing out, so the state is asserted after it.
    while (detector.m_nState != kDetectReady && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    ASSERT_EQ(detector.m_nState, kDetectReady);
    settings.scene = RoomWith(3);
    m_sim->SetSettings(settings);
    const auto faces = [this] {
        for (const Seen& s : SeenFrames()) {
            if (s.targets == 3)
                return true;
        }
        return false;
    };
    // A timeout here is not reported on the spot. It shows later as withFaces staying at 0.
    while (!faces() && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(10ms);
    m_manager->Disconnect();

    const std::vector<Seen> seen = SeenFrames();
    ASSERT_FALSE(seen.empty());
    int withFaces = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        const Seen& s = seen[i];
        // m_nFrameCount tells early frames from later ones. Detection must leave no target on a
        // frame below kDetectStartFrame.
        if (s.frameCount < kDetectStartFrame) {
            EXPECT_EQ(s.targets, 0) << "frame " << s.frameCount;
        }
        if (i > 0) {
            // Strictly greater: an equal stamp would mean a frame shown twice, a smaller one a
            // frame out of order.
            EXPECT_GT(s.stamp, seen[i - 1].stamp);
        }
        EXPECT_TRUE(s.sorted);
        // The whole-image region: the room of 24.5 degrees and, later, faces.
        EXPECT_EQ(s.roi0.bEnable, 1);
        EXPECT_EQ(s.roi0.nValue, kW * kH);
        // The minimum holds with people in view as well, because the room stays the coldest thing
        // in the image. Only the maximum rises to the face temperature.
        EXPECT_NEAR(s.roi0.fMin, 24.5f, 0.2f);
        EXPECT_NE(s.palettedPixel, 0u);
        if (s.targets == 3) {
            ++withFaces;
            EXPECT_NEAR(s.faceTemp, 36.5f, 0.5f);
            EXPECT_NEAR(s.roi0.fMax, 36.5f, 0.2f);
        }
    }
    EXPECT_GT(withFaces, 0);
    EXPECT_LT(m_record.imageConfig.fRangeMin, m_record.imageConfig.fRangeMax);

    // The detector's readiness is told once, in green.
    ASSERT_EQ(CAppContext::GetInstance().GetEventCount(), eventsBefore + 1);
    STRUCT_EVENT_INFO event;
    ASSERT_TRUE(CAppContext::GetInstance().GetEvent(eventsBefore, event));
    EXPECT_EQ(event.clrText, 0x00FF00u);
    EXPECT_EQ(event.nKind, 0);
}

// A person stands in view from the first frame: the detector sees nothing
// before the 100th frame, then starts learning.
TEST_F(CameraPipelineTest, DetectionWaitsForTheHundredthFrameWithAPersonInViewFromTheStart) {
    std::atomic<uint32_t> detectorTime{1000};
    CDetectFace detector(STRUCT_DETECT_CONFIG{}, [&] { return detectorTime += 200; });
    MakeManager(&detector);
    std::mutex lock;
    // A frame with targets is stored as -1 in place of the detector state, so the single
    // comparison below rejects both an early detection and an early change of state.
    std::vector<std::pair<uint32_t, int>> states;  // frame count, detector state
    m_observer.SetOnFrame([&](const STRUCT_IR_FRAME* f) {
        std::lock_guard<std::mutex> guard(lock);
        states.emplace_back(m_manager->m_nFrameCount,
                            f->nTargetCount > 0 ? -1 : detector.m_nState.load());
    });
    camsim::Settings settings;
    settings.frameRate = 0;
    settings.scene = RoomWith(1);
    StartCamera(settings);
    // Sized before Connect, unlike in the test above, so the detector has its image size from the
    // first frame and a missing size cannot be what keeps it waiting.
    ASSERT_TRUE(detector.SetImageSize(kW, kH, 1920, 1080, &m_record));
    ASSERT_TRUE(Connect());
    // The result is kept and asserted only after Disconnect. A failed ASSERT returns at once, and
    // the callback refers to `lock`, `states` and `detector`, which are locals of this test.
    // Asking for 105 frames takes the count past the 100th.
    const bool framed = m_observer.WaitForFrames(105, 20000);
    m_manager->Disconnect();  // before the recorded states go
    ASSERT_TRUE(framed);
    std::lock_guard<std::mutex> guard(lock);
    bool learning = false;
    for (const auto& [count, state] : states) {
        if (count < 100) {
            EXPECT_EQ(state, kDetectConstructed) << "frame " << count;
        }
        // One frame in the learning state is enough, as the state may move on before the last
        // frame.
        learning = learning || state == kDetectLearning;
    }
    EXPECT_TRUE(learning);
}

// The older sensor's 384 x 288 through the set-up and every step.
TEST_F(CameraPipelineTest, The384By288SensorIsSetUpAndProcessedAtItsSize) {
    std::atomic<int> pixels{0};
    // For the whole-image region nValue is the number of pixels, so it shows the size that was
    // really processed.
    m_observer.SetOnFrame([&](const STRUCT_IR_FRAME* f) { pixels = f->roiStats[0].nValue; });
    camsim::Settings settings;
    settings.sensor = 0x20;
    StartCamera(settings);
    ASSERT_TRUE(Connect());
    EXPECT_EQ(m_record.viewFever.nImageWidth, 384);
    EXPECT_EQ(m_record.viewFever.nImageHeight, 288);
    // The region's right and bottom are inclusive here: 384 x 288 ends at 383 and 287.
    EXPECT_EQ(m_slots.FindSlot(kFrameRoiSlot)->m_rcImage, (pv::Rect{0, 0, 383, 287}));
    EXPECT_TRUE(
        m_lines.Contains("- [ FT ] < 2. FeverCamera Image Size    Width[384], Height[288]"));
    const bool framed = m_observer.WaitForFrames(3);
    m_manager->Disconnect();  // before `pixels` goes
    ASSERT_TRUE(framed);
    EXPECT_EQ(pixels, 384 * 288);
    EXPECT_FALSE(m_lines.Contains("Fail"));
}

TEST_F(CameraPipelineTest, NegativeAcknowledgementsNeverStarveTheReceiveThread) {
    camsim::Settings settings;  // 30 a second: no faster than the receive thread reads
    camsim::Faults storm;
    // With this set no frame gets through, as the zero count of observed frames below confirms.
    storm.nakEvery = 1;
    StartCamera(settings);
    m_sim->SetFaults(storm);
    ASSERT_TRUE(Connect());
    CCameraManagerProbe probe(*m_manager);
    // Samples the free buffers for about 0.9 seconds while the storm runs. If a refused reply kept
    // its buffer, the count would sink from one sample to the next.
    for (int i = 0; i < 30; ++i) {
        std::this_thread::sleep_for(30ms);
        // The buffer being received into is the only one out of the queue.
        EXPECT_GE(probe.FreeRawCount(), static_cast<size_t>(kRawBufferCount - 1));
    }
    // Shows that the storm really took place. Without it the buffer checks could pass on a quiet
    // connection.
    EXPECT_GT(m_sim->GetStats().naksSent, 20u);
    EXPECT_EQ(m_observer.Frames(), 0);
    EXPECT_FALSE(m_lines.Contains("IRImage WriteQ Buff Empty"));

    // Frames must come back on the same connection: the observer's states still hold the single
    // CONNECTED, with no disconnect or reconnect between.
    m_sim->SetFaults(camsim::Faults{});
    EXPECT_TRUE(m_observer.WaitForFrames(5));
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECTED});
}

TEST_F(CameraPipelineTest, WithProcessingHeldTheFiveNewestFramesWait) {
    // Armed only once Connect has returned: Connect notifies under the same
    // subject lock that a held observer keeps.
    std::mutex gate;
    std::unique_lock<std::mutex> held(gate, std::defer_lock);
    std::atomic<bool> armed{false};
    // Zero means no frame has been held yet. Only the first armed frame sets it and stops at the
    // gate, so later frames are recorded and pass through.
    std::atomic<uint32_t> heldStamp{0};
    m_observer.SetOnFrame([&](const STRUCT_IR_FRAME* f) {
        if (!armed)
            return;
        // Recorded before the wait, which makes the held frame seen[0].
        Record(f);
        if (heldStamp == 0) {
            heldStamp = f->dwStamp;
            std::lock_guard<std::mutex> wait(gate);  // the processing thread stops here
        }
    });
    StartCamera();  // 30 frames per second
    ASSERT_TRUE(Connect());
    // The gate is locked before `armed` is set. The other way round, a frame could pass through
    // the open gate and nothing would be held.
    held.lock();
    armed = true;
    // The log line marks the moment the free queue is empty (W 0) with five filled buffers waiting
    // (R 5). From then on each new frame needs the oldest waiting one to give up its buffer.
    ASSERT_TRUE(pv::test::WaitUntil(
        [&] {
            return m_lines.Contains(
                ">>> [E] [ FT-IR ][ GetIRImage ] IRImage WriteQ Buff Empty. W[ 0 ], R[ 5 ], IDX[ ");
        },
        kWaitMs));
    std::this_thread::sleep_for(500ms);  // about 15 more frames, each dropping the oldest
    EXPECT_GE(m_lines.CountContaining("IRImage WriteQ Buff Empty. W[ 0 ], R[ 5 ]"), 5);
    // Read while processing is still held, so it can be set against the stamp of the first frame
    // processed after the release.
    const uint32_t sentBefore = static_cast<uint32_t>(m_sim->GetStats().framesSent);
    const int framesBefore = m_observer.Frames();
    held.unlock();
    // Six more frames cover the held one and the five that were waiting.
    ASSERT_TRUE(m_observer.WaitForFrames(framesBefore + 6));
    m_manager->Disconnect();

    // After the held frame comes the oldest of the newest five, not the
    // frame that followed the held one.
    const std::vector<Seen> seen = SeenFrames();
    ASSERT_GE(seen.size(), 6u);
    EXPECT_EQ(seen[0].stamp, heldStamp.load());
    // The frame right after the held one would have a stamp only 1 higher. A gap above 10 shows
    // that the frames between were dropped.
    EXPECT_GT(seen[1].stamp, heldStamp + 10);
    // Allows for the five waiting frames and three more on their way: with 100 frames sent, the
    // oldest waiting one must have stamp 92 or later.
    EXPECT_GE(seen[1].stamp + 8, sentBefore);
    for (size_t i = 2; i < 6; ++i)
        EXPECT_GT(seen[i].stamp, seen[i - 1].stamp);
}

TEST_F(CameraPipelineTest, RepliesThatCarryNoFrameAreNotProcessed) {
    m_observer.SetOnFrame([this](const STRUCT_IR_FRAME* f) { Record(f); });
    StartCamera();
    ASSERT_TRUE(Connect());
    ASSERT_TRUE(m_observer.WaitForFrames(2));
    std::vector<uint8_t> ack = camsim::BuildMessage(camsim::kTypeAck, {0x23, 0, 1, 0});
    // The 10 ms pauses spread the 20 replies over about 200 ms, so they fall among the streamed
    // frames and not in one burst.
    for (int i = 0; i < 20; ++i) {
        ASSERT_TRUE(m_sim->Inject(0, ack));
        std::this_thread::sleep_for(10ms);
    }
    // Counted after the last reply, so five further frames are processed once all the replies have
    // been sent.
    const int frames = m_observer.Frames();
    ASSERT_TRUE(m_observer.WaitForFrames(frames + 5));
    m_manager->Disconnect();
    // A reply queued as a frame would show its buffer's old frame again.
    const std::vector<Seen> seen = SeenFrames();
    for (size_t i = 1; i < seen.size(); ++i)
        EXPECT_GT(seen[i].stamp, seen[i - 1].stamp) << i;
    EXPECT_EQ(m_observer.States(), std::vector<int>{CAMERA_NOTIFY_CONNECTED});
}

// Runs the same steps with and without a blackbody in the scene. In both cases the slot must end
// up in use with its own colour; the status, the log line and the area tell the cases apart.
TEST_F(CameraPipelineTest, WithABlackbodyModelTheBlackbodyStepKeepsItsSlotAndTheRawOffset) {
    struct Case {
        const char* name;
        bool inView;
        int status;
        const char* line;
    };
    const Case cases[] = {
        {"in view", true, BBAD_DETECTED, "- [ FT-STRM ] BBAD Status : Detection OK.  l["},
        {"none in view", false, BBAD_DEFAULT_AREA,
         "- [ FT-STRM ] BBAD Status : Detection Fail.  Default BBArea Setting. l[20], t[170], "
         "r[40], b[190], w[20], h[20]"},
    };
    // Set before MakeManager, so each manager is built with the blackbody model already chosen.
    CAppContext::GetInstance().SetModelType(cmtest::kModelBlackbody);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new manager for each case, with the slot, log lines and observer cleared. Otherwise
        // the second case would start from the area, the lines and the frame count of the first.
        MakeManager();
        m_slots.ResetROI(kBBRoiSlot);
        m_lines.Clear();
        m_observer.Clear();
        m_record.env.BLACKBODY_TEMP = 40.0f;
        // An arbitrary start value that the correction has to overwrite. The last check of the
        // case only asks that it has changed.
        m_record.nBBRawOffset = 12345;
        camsim::Settings settings;
        settings.frameRate = 0;
        if (c.inView) {
            camsim::BlackBody bb;
            bb.cx = 580;
            bb.cy = 60;
            // The simulated body is warmer than BLACKBODY_TEMP by the configured offset, so the
            // scene follows the configuration if that value changes.
            bb.temp = 40.0f + m_config->m_fBBOffsetValue;
            settings.scene = camsim::WithBlackBody(nullptr, bb);
        }
        StartCamera(settings);
        ASSERT_TRUE(Connect());
        // Goes ten frames past kBBDefaultAreaFrame, so the fallback to the default area has had
        // its turn when no body is found.
        ASSERT_TRUE(m_observer.WaitForFrames(kBBDefaultAreaFrame + 10, 20000));
        m_manager->Disconnect();
        EXPECT_EQ(m_manager->m_nBBADStatus, c.status);
        // Exactly once: the step runs over many frames, but the outcome may be logged only one
        // time.
        EXPECT_EQ(m_lines.CountContaining(c.line), 1);
        const STRUCT_ROI_ITEM* slot = m_slots.FindSlot(kBBRoiSlot);
        EXPECT_EQ(slot->m_bUsed, 1);
        EXPECT_EQ(slot->m_clrColor, kBBRoiColor);
        if (c.inView) {
            // Only asks that the found area contains the body's centre (580, 60), not that it has
            // an exact size.
            EXPECT_LE(slot->m_rcImage.left, 580);
            EXPECT_GE(slot->m_rcImage.right, 580);
            EXPECT_LE(slot->m_rcImage.top, 60);
            EXPECT_GE(slot->m_rcImage.bottom, 60);
        }
        // The correction ran: the record holds its raw offset.
        EXPECT_NE(m_record.nBBRawOffset, 12345);
        // The next case starts a simulator with other settings, so this one is stopped first.
        m_sim->Stop();
    }
}

using PipelineStepTest = cmtest::StepFixture;

TEST_F(PipelineStepTest, AUniformImageGivesOneFullBinAndADisplayRangeThreeDegreesWide) {
    {
        // The slot lock is held for AddRoi and released at the end of the block, before the
        // pipeline steps run. The result 0 ties the new region to roiStats[0].
        CLockGuard guard(m_slots.GetLock());
        ASSERT_EQ(m_slots.AddRoi(kRoiKindFrame, "Image", 0, 0, 0, 0, kW - 1, kH - 1), 0);
    }
    Fill(30.0f);
    m_manager->UpdateROIStats();
    EXPECT_FLOAT_EQ(Frame().roiStats[0].fMin, 30.0f);
    EXPECT_FLOAT_EQ(Frame().roiStats[0].fMax, 30.0f);
    EXPECT_EQ(Frame().roiStats[0].dwTick, m_now);
    m_manager->UpdateHistogram();
    // The fullest bin holds all 307200 pixels, so none fell into another bin or was left out.
    EXPECT_EQ(*std::max_element(std::begin(Frame().pHistCount), std::end(Frame().pHistCount)),
              kW * kH);
    m_manager->UpdateDisplayRange();
    // The measured range has no width, so the display range is widened around it: 30 - 1.5 = 28.5
    // and 30 + 1.5 = 31.5.
    EXPECT_FLOAT_EQ(m_record.imageConfig.fRangeMin, 28.5f);
    EXPECT_FLOAT_EQ(m_record.imageConfig.fRangeMax, 31.5f);
}

TEST_F(PipelineStepTest, TargetsAreOrderedByTheirLeftEdge) {
    // The rectangles are given as left, top, right, bottom, and their left edges 40, 10, 25 must
    // come out as 10, 25, 40. The temperature 37.0 and the bottom edge 150 show that each target's
    // other data moved along with it.
    SetTargets({{40, 100, 80, 150}, {10, 90, 30, 120}, {25, 200, 60, 240}});
    m_manager->SortTargets();
    const STRUCT_TARGET_INFO* t = Probe().Targets();
    EXPECT_EQ(t[0].rcFace.left, 10);
    EXPECT_FLOAT_EQ(t[0].fTemp, 37.0f);  // whole records move
    EXPECT_EQ(t[1].rcFace.left, 25);
    EXPECT_EQ(t[2].rcFace.left, 40);
    EXPECT_EQ(t[2].rcFace.bottom, 150);
}

TEST_F(PipelineStepTest, SmoothingRadiusClimbsWithFacesAndFallsWithout) {
    m_record.env.PRIVATE_ENABLE = 1;
    m_record.env.PRIVATE_TYPE = 0;
    m_record.env.PRIVATE_LEVEL = 10;
    // One value sets both speeds: the level may rise after more than 120 / 3 = 40 ms and fall
    // after more than 120 ms. With the clock moving in 10 ms steps, that gives the intervals of 50
    // and 130 checked below.
    m_config->m_nBlurKeepTickTime = 120;
    Fill(25.0f);
    SetTargets({{300, 200, 340, 250}});
    std::vector<uint32_t> changes;
    int level = Probe().BlurLevel();
    // 100 steps make one simulated second. Eleven rises 50 ms apart fit in with time to spare, so
    // the level is also seen to stop.
    for (int step = 0; step < 100; ++step) {
        Probe().Smooth();
        if (Probe().BlurLevel() != level) {
            changes.push_back(m_now);
            level = Probe().BlurLevel();
        }
        m_now += 10;
    }
    EXPECT_EQ(level, 11);  // one above the level asked for
    // Eleven changes to reach level 11 means that it moved one at a time, from 0.
    ASSERT_EQ(changes.size(), 11u);
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 50u);  // more than 120 / 3 ms each

    SetTargets({});
    changes.clear();
    for (int step = 0; step < 200; ++step) {
        Probe().Smooth();
        if (Probe().BlurLevel() != level) {
            changes.push_back(m_now);
            level = Probe().BlurLevel();
        }
        m_now += 10;
    }
    EXPECT_EQ(level, 1);  // never below 1 once it rose
    // From 11 down to 1 takes ten changes. At 130 ms each they fit well inside the 2000 ms of this
    // loop.
    ASSERT_EQ(changes.size(), 10u);
    for (size_t i = 1; i < changes.size(); ++i)
        EXPECT_EQ(changes[i] - changes[i - 1], 130u);  // more than 120 ms each
    // Smoothing is still on at level 1, even though no face is left.
    EXPECT_TRUE(Probe().BlurActive());
}

TEST_F(PipelineStepTest, SmoothingIsAnExactBoxMeanThatLeavesFacesAlone) {
    // Body temperatures with fine detail: float sums over the whole image
    // would be off by a quarter of a degree here.
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x)
            Frame().pDisplayTemp[y * kW + x] = 36.5f + 0.37f * std::sin(0.21f * x + 0.13f * y);
    }
    // SmoothTemperature works in place, so the input is copied first as the reference for both
    // checks.
    std::vector<float> before(Frame().pDisplayTemp, Frame().pDisplayTemp + kW * kH);
    const pv::Rect face{100, 100, 140, 150};
    SetTargets({face});
    // A radius of 4 makes a window of 9 x 9 = 81 pixels. In a corner it is cut to 5 x 5 = 25, and
    // the mean is then taken over those 25 only.
    const int n = 4;
    m_manager->SmoothTemperature(n);

    double worst = 0.0;
    for (int y = 0; y < kH; ++y) {
        for (int x = 0; x < kW; ++x) {
            const float got = Frame().pDisplayTemp[y * kW + x];
            if (m_manager->HitTestTarget(x, y)) {
                // Compared for exact equality: a face pixel must be left untouched, not smoothed
                // to nearly the same value.
                ASSERT_EQ(got, before[static_cast<size_t>(y) * kW + x]);
                continue;
            }
            double sum = 0.0;
            int count = 0;
            for (int yy = std::max(y - n, 0); yy <= std::min(y + n, kH - 1); ++yy) {
                for (int xx = std::max(x - n, 0); xx <= std::min(x + n, kW - 1); ++xx) {
                    // Adds up every pixel in the window, including those inside the face. The face
                    // keeps its own values but still counts in the means of its neighbours.
                    sum += before[static_cast<size_t>(yy) * kW + xx];
                    ++count;
                }
            }
            worst = std::max(worst, std::fabs(sum / count - got));
        }
    }
    EXPECT_LT(worst, 1e-4);
    // A target covers its left and top edges but not its right and bottom ones: with {100, 100,
    // 140, 150}, x runs from 100 to 139 and y from 100 to 149.
    EXPECT_TRUE(m_manager->HitTestTarget(100, 100));
    EXPECT_FALSE(m_manager->HitTestTarget(140, 120));  // right edge outside
    EXPECT_FALSE(m_manager->HitTestTarget(120, 150));  // bottom edge outside
}

TEST_F(PipelineStepTest, FrameRateCountsTheFrameThatClosesEachSecond) {
    // The clock runs from 10000 to exactly 11000 at frame 30. That makes 31 calls, yet the rate
    // must be 30: the frame that starts the second is left out and the one that closes it is
    // counted.
    for (int frame = 0; frame <= 30; ++frame) {
        m_now = 10000 + static_cast<uint32_t>(frame * 1000 / 30);
        Probe().CountFrameRate();
    }
    EXPECT_EQ(m_manager->m_nFps, 30);
    // Goes on from 11033 to 12000 without a restart. Frame 30 closed the last second, so frames 31
    // to 60 are the 30 of this one.
    for (int frame = 31; frame <= 60; ++frame) {
        m_now = 10000 + static_cast<uint32_t>(frame * 1000 / 30);
        Probe().CountFrameRate();
    }
    EXPECT_EQ(m_manager->m_nFps, 30);
}

TEST_F(PipelineStepTest, AWholePassMirrorsConvertsAndHandsTheFrameOn) {
    CFrameBufferPool& pool = m_pool;
    m_record.env.MIRROR_ENABLE = 1;
    STRUCT_ISOTHERM iso;
    iso.Init(1);
    iso.m_bEnable = 1;
    // The band from 40 to 70 takes in the 50 degree column and leaves out the 20 degree
    // background, so one row shows both a painted and an unpainted pixel.
    iso.m_fMinTemp = 40.0f;
    iso.m_fMaxTemp = 70.0f;
    ASSERT_TRUE(m_manager->SetIsoTherm(&iso));
    {
        CLockGuard guard(m_slots.GetLock());
        ASSERT_EQ(m_slots.AddRoi(kRoiKindFrame, "Image", 0, 0, 0, 0, kW - 1, kH - 1), 0);
    }

    // A raw frame of 20 degrees (raw 5428 in NORMAL) with a hot first column.
    STRUCT_RAW_BUFFER* raw = Probe().TakeFreeRaw();
    ASSERT_NE(raw, nullptr);
    uint16_t* words = raw->pWords.get();
    std::fill(words, words + kW * kH, 5428);
    // Only column 0 is hot, so after mirroring the heat has to be in column 639.
    for (int y = 0; y < kH; ++y)
        words[y * kW] = 7999;  // 50 degrees
    // The telemetry follows directly after the image words, at byte 640 * 480 * 2 = 614400 of the
    // buffer.
    uint8_t* row = reinterpret_cast<uint8_t*>(words + kW * kH);
    // The stamp is stored low byte first: 0x34 then 0x12 reads back as 0x1234.
    row[kTelemetryStampByte] = 0x34;
    row[kTelemetryStampByte + 1] = 0x12;
    Probe().QueueFilled(raw);
    // The pass writes this time into the telemetry row, low byte first. 77777 is 0x012FD1, stored
    // as D1, 2F, 01; being above 65535, it also tests the third byte.
    m_now = 77777;
    Probe().ProcessFrame();

    // The raw buffer must be back in the free queue after the pass, or the receive side would run
    // short by one with each frame.
    EXPECT_EQ(Probe().FreeRawCount(), static_cast<size_t>(kRawBufferCount));
    // The finished frame is taken from the pool as a reader would take it, and given back by
    // RecycleFeverBuffer at the end.
    STRUCT_IR_FRAME* frame = pool.PopFeverReadBuffer();
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->dwStamp, 0x1234u);
    EXPECT_EQ(row[kTelemetryTickByte] | (row[kTelemetryTickByte + 1] << 8) |
                  (row[kTelemetryTickByte + 2] << 16),
              77777);
    EXPECT_NEAR(frame->pMeasuredTemp[kW - 1], 50.0f, 0.02f);  // mirrored
    EXPECT_NEAR(frame->pMeasuredTemp[0], 20.0f, 0.02f);
    EXPECT_EQ(frame->pMeasuredTemp[kW * kH], 0.0f);  // beyond the image
    EXPECT_EQ(frame->bIsotherm, 1);
    // Only the difference from the normal palette is tested, so the isotherm's colour can change
    // without breaking this.
    EXPECT_NE(frame->pIsotherm[kW - 1], frame->pPaletted[kW - 1]);  // hot column painted
    EXPECT_EQ(frame->pIsotherm[0], frame->pPaletted[0]);
    EXPECT_EQ(m_observer.Frames(), 1);
    EXPECT_EQ(m_manager->m_nFrameCount, 1u);
    pool.RecycleFeverBuffer(frame);
}

}  // namespace
