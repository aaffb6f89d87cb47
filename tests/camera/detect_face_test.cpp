/*
 * Runs the face detector on rendered temperature images and checks each stage: learning the
 * background, finding warm regions, splitting and shaping heads, placement and the final targets.
 * Most tests build a detector, let it learn an empty room, then add people or warm patches and
 * compare the result with the scene. Learning has to come first, since a detector that is still
 * learning returns no targets. Time comes from a clock the fixture moves by hand, and the
 * rendering noise from a fixed seed, so most of the tests need no waiting and repeat exactly.
 */
#include "camera/DetectFace.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "core/config/ConfigIni.h"
#include "sim/blackbody_scene.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"

namespace {

using camsim::Patch;
using camsim::Person;
using Scene = camsim::PeopleFrame;

// A person whose shoulders follow the head width. The product is formed before the integer
// division, so a head of 40 gives 96 and one of 44 gives 105.
Person At(int cx, int top, float face = 36.5f, int headW = 40, int headH = 50) {
    Person p;
    p.cx = cx;
    p.top = top;
    p.face = face;
    p.headW = headW;
    p.headH = headH;
    p.shoulderW = headW * 12 / 5;
    return p;
}

// Fixture around one detector at a time. The clock and the noise generator belong to the fixture
// and run on when Make replaces the detector, so a test can go through several cases with a fresh
// detector each.
class DetectFace : public ::testing::Test {
protected:
    // Replaces the detector with one that knows no background yet and reads m_now as its clock. It
    // is usable only after SetImageSize has succeeded.
    void Make(const STRUCT_DETECT_CONFIG& config = {}, int w = 640, int h = 480) {
        m_det = std::make_unique<CDetectFace>(config, [this] { return m_now; });
        ASSERT_TRUE(m_det->SetImageSize(w, h, 1920, 1080, nullptr));
    }
    // One frame as the processing thread runs it: levels, then Detect, under the lock.
    int Frame(const Scene& s) {
        // Rendering needs nothing of the detector and stays outside the lock. Each call draws new
        // noise, so two frames of one scene differ unless its noise is 0.
        const std::vector<float> temp = camsim::RenderPeople(s, m_rng);
        CLockGuard guard(m_det->GetLock());
        m_det->TempToLevel(temp.data(), m_det->GetLevel());
        return m_det->Detect(temp.data(), pv::Rect{0, 0, s.width, s.height});
    }
    // Learns a still scene: stable once more than 3 s have passed.
    void Learn(const Scene& s) {
        // The first frame starts the learning time, so the clock may move only after it.
        EXPECT_EQ(Frame(s), 0);
        m_now += 3001;
        Frame(s);
        // Background comparison begins with the frame after this one.
        ASSERT_EQ(m_det->m_nState, kDetectReady);
    }
    // Copies the whole background image out of the detector and returns the level at one pixel.
    // Levels are fifths of a degree, rounded down: 30.0 is level 150 and 20.1 is level 100.
    uint8_t Background(int x, int y) {
        std::vector<uint8_t> bg(m_det->GetWidth() * m_det->GetHeight());
        m_det->GetBackground(bg.data());
        return bg[y * m_det->GetWidth() + x];
    }
    const STRUCT_TARGET_INFO& Target(int i) const { return m_det->GetTargets()[i]; }

    std::unique_ptr<CDetectFace> m_det;
    uint32_t m_now = 5000;
    std::mt19937 m_rng{7};
};

TEST_F(DetectFace, StillSceneStartsDetectionAfterThreeSeconds) {
    Make();
    const Scene room;
    // Four frames at 0, 1000, 2000 and 3000 ms. The last one sits exactly on the limit and must
    // still be learning, so the limit itself is not enough.
    for (int t = 0; t <= 3000; t += 1000) {
        EXPECT_EQ(Frame(room), 0);
        EXPECT_EQ(m_det->m_nState, kDetectLearning) << t;
        m_now += 1000;
    }
    m_now -= 999;  // 3001 ms after the first frame
    Frame(room);
    EXPECT_EQ(m_det->m_nState, kDetectReady);
}

TEST_F(DetectFace, FlickeringSceneStartsDetectionAfterTenSeconds) {
    Make();
    // A patch cycling through 11 levels 20 apart: one more than a pixel keeps,
    // so it never goes 3 s without a level it does not know.
    Scene s;
    // Without noise the patch hits exactly the levels intended.
    s.noise = 0.0f;
    const uint32_t start = m_now;
    // The last pass runs at exactly 10000 ms and still finds the detector learning. The frame
    // behind the loop comes at 10250 ms and ends the learning by time alone.
    for (int frame = 0; m_now - start <= 10000; ++frame) {
        // The levels run from 0 to 200. The added 0.5 puts each temperature in the middle of its
        // level, so rounding cannot move it to a neighbour. A full cycle takes 11 * 250 = 2750 ms.
        s.patches = {Patch{300, 200, 340, 240, ((frame % 11) * 20 + 0.5f) / 5.0f}};
        EXPECT_EQ(Frame(s), 0);
        ASSERT_EQ(m_det->m_nState, kDetectLearning) << m_now - start;
        m_now += 250;
    }
    Frame(s);
    EXPECT_EQ(m_det->m_nState, kDetectReady);
}

// The limit applies to width and height separately: 19 x 40 and 40 x 19 fail, and 20 x 20 is just
// enough.
TEST_F(DetectFace, RegionsNarrowerOrLowerThanTwentyPixelsAreNoCandidates) {
    struct Case {
        int w, h;
        bool candidate;
    } cases[] = {{19, 40, false}, {40, 19, false}, {20, 20, true}, {60, 30, true}};
    for (const Case& c : cases) {
        Make();
        const Scene room;
        Learn(room);
        Scene s = room;
        s.patches = {Patch{200, 150, 200 + c.w, 150 + c.h, 30.0f}};
        Frame(s);
        ASSERT_EQ(m_det->GetBlobObjects().size(), c.candidate ? 1u : 0u) << c.w << "x" << c.h;
        if (c.candidate) {
            // A patch ends before its right and bottom values while the found rectangle includes
            // its last pixel, hence 199 + c.w: a width of 20 gives columns 200 to 219.
            EXPECT_EQ(m_det->GetBlobObjects()[0].rcFace,
                      (pv::Rect{200, 150, 199 + c.w, 149 + c.h}));
        }
    }
}

TEST_F(DetectFace, TwoHeadsInOneRegionAreSplit) {
    Make();
    const Scene room;
    Learn(room);
    // Heads 36 wide with a gap, on shoulders 100 pixels wide that join them.
    Scene s = room;
    // The centres are 288 and 352. With heads 36 wide this leaves a gap of 28 columns between
    // them.
    const int left = 270, top = 150;
    for (int cx : {left + 18, left + 82}) {
        Person p;
        p.cx = cx;
        p.top = top;
        p.headW = 36;
        p.headH = 46;
        p.shoulderW = 0;
        s.people.push_back(p);
    }
    // The patch spans columns 270 to 369, the outer edges of both heads, and ties them into a
    // single warm region.
    s.patches = {Patch{left, top + 52, left + 100, 480, 34.0f}};
    const int n = Frame(s);
    ASSERT_EQ(m_det->GetBlobObjects().size(), 1u);
    // One region went in and two sized objects came out, so the split happened between these two
    // stages and not in the region search.
    EXPECT_EQ(m_det->GetSizedObjects().size(), 2u);
    ASSERT_EQ(n, 2);
    // The loop matches by index, so it also requires the left head to be the first target.
    const int centres[] = {left + 18, left + 82};
    for (int i = 0; i < 2; ++i) {
        const pv::Rect& f = Target(i).rcFace;
        EXPECT_LT(f.left, centres[i]);
        EXPECT_GT(f.right, centres[i]);
        EXPECT_NEAR(Target(i).fTemp, 36.5f, 0.3f);
    }
}

// The two border cases lie 0.1 below and above the threshold. Their drops are small because 5
// degrees off 22.4 would be 17.4, colder than the room at 20.1.
TEST_F(DetectFace, FaceMustBeWarmerThanTheSceneByTwoAndAHalfDegrees) {
    // Most frequent level 100 (20 degrees): the threshold is 22.5.
    struct Case {
        float face;
        float rimDrop, bodyDrop;
        int targets;
    } cases[] = {{36.0f, 6.0f, 5.0f, 1}, {22.4f, 0.0f, 1.0f, 0}, {22.6f, 0.0f, 1.0f, 1}};
    for (const Case& c : cases) {
        Make();
        Scene room;
        room.background = 20.1f;
        // Keeps the whole room in level 100, so the peak and with it the threshold are exact.
        room.noise = 0.0f;
        Learn(room);
        Scene s = room;
        Person p;
        p.face = c.face;
        p.rimDrop = c.rimDrop;
        p.bodyDrop = c.bodyDrop;
        s.people = {p};
        EXPECT_EQ(Frame(s), c.targets) << c.face;
        EXPECT_EQ(m_det->m_nCurPeak, 100);
        ASSERT_EQ(m_det->GetObjects().size(), 1u) << c.face;  // it reached the threshold step
        EXPECT_NEAR(m_det->GetObjects()[0].fTemp, c.face, 0.05f);
    }
}

// The adult's shoulders, 160 wide around column 320, reach from 240 to 400 and enclose the child's
// head around column 330. The region search therefore sees one region, and the second face has to
// be found further down inside it.
TEST_F(DetectFace, SecondHeadLowerInTheSameBodyIsFound) {
    Make();
    const Scene room;
    Learn(room);
    // A child in front of an adult: its face lies inside the adult's shoulders.
    Scene s = room;
    Person adult;
    adult.cx = 320;
    adult.top = 80;
    adult.shoulderW = 160;
    Person child;
    child.cx = 330;
    child.top = 250;
    child.headW = 38;
    child.headH = 48;
    child.rimDrop = 0.4f;
    child.shoulderW = 0;
    s.people = {adult, child};
    ASSERT_EQ(Frame(s), 2);
    ASSERT_EQ(m_det->GetBlobObjects().size(), 1u);
    EXPECT_EQ(Target(0).rcBody, Target(1).rcBody);  // one body, two faces
    // The middle row of the child's head is 250 + 24 = 274. The face must enclose it, so a second
    // hit on the adult's own head would fail here.
    EXPECT_LT(Target(1).rcFace.top, child.top + child.headH / 2);
    EXPECT_GT(Target(1).rcFace.bottom, child.top + child.headH / 2);
    EXPECT_NEAR(Target(1).fTemp, 36.5f, 0.3f);
}

// The same person is found with the default settings and lost as soon as one setting is tightened.
// The head stands at column 150, well left of the image centre at 320, so shrinking the ellipse
// leaves it outside.
TEST_F(DetectFace, PlacementDropsLargeFacesAndFacesOutsideTheEllipse) {
    struct Case {
        const char* name;
        void (*tune)(STRUCT_DETECT_CONFIG&);
        int targets;
    } cases[] = {
        {"defaults", [](STRUCT_DETECT_CONFIG&) {}, 1},
        {"narrow ellipse",
         [](STRUCT_DETECT_CONFIG& c) {
             c.nRadiusOffsetX = -200;
             c.nRadiusOffsetY = -150;
         },
         0},
        {"width ratio", [](STRUCT_DETECT_CONFIG& c) { c.fIgnoreWidthRatio = 0.05f; }, 0},
        {"height ratio", [](STRUCT_DETECT_CONFIG& c) { c.fIgnoreHeightRatio = 0.05f; }, 0},
    };
    for (const Case& c : cases) {
        STRUCT_DETECT_CONFIG config;
        c.tune(config);
        Make(config);
        const Scene room;
        Learn(room);
        Scene s = room;
        s.people = {At(150, 100)};
        EXPECT_EQ(Frame(s), c.targets) << c.name;
    }
}

// Runs the same scene with background updating on and off. The person's pixels must keep the
// learned level in both runs, or someone standing still would fade into the background and no
// longer be found.
TEST_F(DetectFace, BackgroundUpdateSkipsTargetsAndStopsWithNoAddBakc) {
    for (int noAdd : {0, 1}) {
        STRUCT_DETECT_CONFIG config;
        config.fUpdateFrame = 0.2f;
        config.nNoAddBakc = noAdd;
        Make(config);
        Scene room;
        room.noise = 0.0f;  // level 122
        Learn(room);
        Scene s = room;
        s.people = {Person{}};                         // a target: its body stays background
        s.patches = {Patch{40, 40, 100, 100, 30.0f}};  // warm, but no head: absorbed
        for (int i = 0; i < 20; ++i)
            ASSERT_EQ(Frame(s), 1);
        EXPECT_EQ(Background(320, 300), 122) << noAdd;  // shoulders
        EXPECT_EQ(Background(320, 140), 122) << noAdd;  // head
        // With updating on, the patch has reached its own level, 30 * 5 = 150, after twenty
        // frames; with updating off it stays at the room's 122.
        EXPECT_EQ(Background(70, 70), noAdd ? 122 : 150) << noAdd;
    }
}

TEST_F(DetectFace, ResetRequestRelearnsFromTheNextFrame) {
    Make();
    const Scene room;
    Learn(room);
    Scene s = room;
    s.people = {Person{}};
    ASSERT_EQ(Frame(s), 1);
    // The request is only a flag. The next Detect carries it out, clears it and uses that same
    // frame as the first one of the new learning.
    m_det->m_bReset = 1;
    EXPECT_EQ(Frame(s), 0);
    EXPECT_EQ(m_det->m_bReset, 0);
    EXPECT_EQ(m_det->m_nState, kDetectLearning);
    EXPECT_EQ(m_det->GetTargetCount(), 0);
    // The person stays in the scene during the new learning, which is why nothing stands out
    // afterwards.
    m_now += 3001;
    EXPECT_EQ(Frame(s), 0);  // the person is background now
    EXPECT_EQ(m_det->m_nState, kDetectReady);
}

TEST_F(DetectFace, RebuildLearnsAgainAndBadSizesFindNothing) {
    Make();
    const Scene room;
    Learn(room);
    // Setting the same size again is still a full rebuild: the learned background is dropped and
    // the state goes back to the start.
    ASSERT_TRUE(m_det->SetImageSize(640, 480, 1920, 1080, nullptr));
    EXPECT_EQ(m_det->m_nState, kDetectConstructed);
    Scene s = room;
    s.people = {Person{}};
    EXPECT_EQ(Frame(s), 0);  // learning, not comparing with an empty background
    EXPECT_EQ(m_det->m_nState, kDetectLearning);

    // A width of 19 is refused and leaves the detector without buffers. A caller has to check
    // GetLevel for null before TempToLevel, while Detect itself just returns 0.
    EXPECT_FALSE(m_det->SetImageSize(19, 480, 1920, 1080, nullptr));
    EXPECT_EQ(m_det->GetLevel(), nullptr);
    std::vector<float> temp(640 * 480, 30.0f);
    EXPECT_EQ(m_det->Detect(temp.data(), pv::Rect{0, 0, 640, 480}), 0);
    // A detector that was never given a size must behave the same way.
    CDetectFace fresh(STRUCT_DETECT_CONFIG{});
    EXPECT_EQ(fresh.Detect(temp.data(), pv::Rect{0, 0, 640, 480}), 0);
}

// One thread processes frames while the other keeps changing the image size. The size, the level
// buffer and the detection have to belong together for the whole frame, which the detector's lock
// ensures.
TEST_F(DetectFace, RebuildFromAnotherThreadWaitsForTheFrame) {
    CDetectFace det(STRUCT_DETECT_CONFIG{});
    ASSERT_TRUE(det.SetImageSize(320, 240, 1920, 1080, nullptr));
    std::atomic<bool> stop{false};
    std::atomic<int> frames{0};
    std::thread processing([&] {
        std::vector<float> temp;
        while (!stop) {
            // Taken before the size is read. If the lock came later, a rebuild could slip in
            // between and the temperature image would not fit the detector's buffers.
            CLockGuard guard(det.GetLock());
            const int w = det.GetWidth(), h = det.GetHeight();
            if (!det.GetLevel())
                continue;
            // Sized again on every pass, since the image may have changed between 160 x 120 and
            // 320 x 240.
            temp.assign(static_cast<size_t>(w) * h, 24.5f);
            // A warm column one pixel wide in the middle, from a third of the height down to the
            // bottom.
            for (int y = h / 3; y < h; ++y)
                temp[y * w + w / 2] = 36.0f;
            det.TempToLevel(temp.data(), det.GetLevel());
            det.Detect(temp.data(), pv::Rect{0, 0, w, h});
            ++frames;
        }
    });
    for (int i = 0; i < 40; ++i) {
        // Even passes choose the small size and odd ones the large, so every call changes the
        // dimensions.
        ASSERT_TRUE(i % 2 ? det.SetImageSize(320, 240, 1920, 1080, nullptr)
                          : det.SetImageSize(160, 120, 1920, 1080, nullptr));
        // Leaves the processing thread time to take the lock between two rebuilds.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    stop = true;
    processing.join();
    // Without at least one processed frame the test would have shown nothing.
    EXPECT_GT(frames.load(), 0);
}

struct SceneCase {
    const char* name;
    std::vector<Person> people;
};

TEST_F(DetectFace, EveryPersonInViewIsFoundOnceWithTheFaceTemperature) {
    // In the side by side case the heads are about 20 columns apart, but the shoulders, 96 and 105
    // wide around columns 290 and 352, overlap. These two people reach the detector as one region
    // and must be separated.
    const SceneCase cases[] = {
        {"one", {At(320, 140)}},
        {"three", {At(150, 120, 36.2f), At(320, 150, 35.8f, 46, 58), At(490, 110, 36.5f, 36, 46)}},
        {"fever", {At(200, 130, 38.6f), At(440, 140, 36.3f)}},
        {"side by side", {At(290, 140, 36.4f), At(352, 135, 36.0f, 44, 54)}},
        {"small and large", {At(180, 160, 35.5f, 35, 45), At(460, 100, 36.5f, 50, 60)}},
    };
    for (const SceneCase& c : cases) {
        Make();
        const Scene room;
        Learn(room);
        Scene s = room;
        s.people = c.people;
        // The scene stands still but the noise changes, so a result that depends on one lucky
        // frame would show up here.
        for (int frame = 0; frame < 5; ++frame) {
            const int n = Frame(s);
            ASSERT_EQ(n, static_cast<int>(c.people.size())) << c.name << " frame " << frame;
            for (const Person& p : c.people) {
                // Counts the faces that enclose the centre of this head. The total alone would not
                // notice one person found twice and another one missed.
                int found = 0;
                for (int i = 0; i < n; ++i) {
                    const pv::Rect& f = Target(i).rcFace;
                    const int cy = p.top + p.headH / 2;
                    if (f.left <= p.cx && p.cx <= f.right && f.top <= cy && cy <= f.bottom) {
                        ++found;
                        EXPECT_NEAR(Target(i).fTemp, p.face, 0.3f) << c.name;
                    }
                }
                EXPECT_EQ(found, 1) << c.name << " person at " << p.cx;
            }
        }
    }
}

// The person moves 8 pixels a frame over 41 frames, and every frame must give exactly one target.
// A background that took up the moving person would leave traces behind.
TEST_F(DetectFace, PersonWalkingThroughIsFollowed) {
    Make();
    const Scene room;
    Learn(room);
    Scene s = room;
    for (int cx = 160; cx <= 480; cx += 8) {
        s.people = {At(cx, 130)};
        ASSERT_EQ(Frame(s), 1) << cx;
        EXPECT_NEAR(Target(0).fTemp, 36.5f, 0.3f);
        m_now += 33;
    }
    // Once the person is gone, the very next frame must be empty again, with no target left where
    // the person stood last.
    s.people.clear();
    EXPECT_EQ(Frame(s), 0);
}

// Noise alone must not produce a face. At 33 ms a frame this covers 9.9 s of an empty room.
TEST_F(DetectFace, EmptyRoomGivesNoTargetOverThreeHundredFrames) {
    Make();
    const Scene room;
    Learn(room);
    for (int i = 0; i < 300; ++i) {
        ASSERT_EQ(Frame(room), 0) << i;
        m_now += 33;
    }
}

TEST_F(DetectFace, DemoSceneVisitorsAreFoundAndTheBlackbodyIsNot) {
    // Seed 1: a feverish visitor, then two side by side; seed 6: a pair with one fever.
    for (uint32_t seed : {1u, 6u}) {
        Make();
        const auto scene = camsim::MakeDemoScene(camsim::Settings{}, 0, seed);
        std::vector<float> temp(640 * 480);
        int checked = 0;
        for (int i = 0; i < camsim::kPeopleDemoFrames; ++i) {
            scene->Render(i, 640, 480, temp.data());
            int n = 0;
            {
                // The lock covers both steps, since Detect works on the levels that were just
                // written. The targets are read after it is released, which is fine here because
                // no other thread uses this detector.
                CLockGuard guard(m_det->GetLock());
                m_det->TempToLevel(temp.data(), m_det->GetLevel());
                n = m_det->Detect(temp.data(), pv::Rect{0, 0, 640, 480});
            }
            m_now += 34;
            // Frame 89 runs 89 * 34 = 3026 ms after the first one and is the first past 3 s; frame
            // 88 comes at 2992 ms.
            if (i == 89) {
                ASSERT_EQ(m_det->m_nState, kDetectReady) << seed;
            }
            for (int t = 0; t < n; ++t) {  // the blackbody at (580, 60) is no face
                const pv::Rect& f = Target(t).rcFace;
                EXPECT_FALSE(f.left <= 580 && 580 <= f.right && f.top <= 60 && 60 <= f.bottom);
            }
            // Only these two stretches of 23 frames are compared with the people in the scene. The
            // blackbody check above runs on every frame.
            const bool standing = (i >= 117 && i < 140) || (i >= 187 && i < 210);
            if (!standing)
                continue;
            // The same seed and frame number give the people that the rendered image contains, so
            // they serve as the expected result.
            const std::vector<Person> people = camsim::PeopleDemoFrame(seed, i, 640, 480).people;
            ASSERT_EQ(n, static_cast<int>(people.size())) << seed << " frame " << i;
            for (const Person& p : people) {
                int found = 0;
                for (int t = 0; t < n; ++t) {
                    const pv::Rect& f = Target(t).rcFace;
                    const int cy = p.top + p.headH / 2;
                    if (f.left <= p.cx && p.cx <= f.right && f.top <= cy && cy <= f.bottom) {
                        ++found;
                        EXPECT_NEAR(Target(t).fTemp, p.face, 0.3f) << seed << " frame " << i;
                    }
                }
                EXPECT_EQ(found, 1) << seed << " frame " << i << " person at " << p.cx;
                ++checked;
            }
        }
        // The two stretches hold 46 frames, so one person in each is enough to pass 40. This fails
        // if the demo had nobody in view, where the comparisons above would pass with nothing
        // compared.
        EXPECT_GT(checked, 40) << seed;
    }
}

TEST(DetectFaceConfig, ReadsItsValuesFromConfigIni) {
    const auto dir = std::filesystem::temp_directory_path() / "pyrovant_detect_config";
    std::filesystem::create_directories(dir);
    const auto path = (dir / "Config.ini").string();
    {
        // The inner block closes the stream, so the whole text is in the file before CConfigIni
        // reads it.
        std::ofstream ini(path);
        ini << "[GENERAL]\r\nUPDATE_FRAME=0.25\r\nNO_ADD_BAKC=1\r\n"
            << "[DETECTION]\r\nIGNORE_WIDTH_RATIO=0.5\r\nIGNORE_HEIGHT_RATIO=0.6\r\n"
            << "RADIUS_OFFSETX=7\r\nRADIUS_OFFSETY=9\r\n";
    }
    const CConfigIni ini(path);
    const STRUCT_DETECT_CONFIG c = STRUCT_DETECT_CONFIG::FromConfig(ini);
    EXPECT_FLOAT_EQ(c.fUpdateFrame, 0.25f);
    EXPECT_EQ(c.nNoAddBakc, 1);
    EXPECT_FLOAT_EQ(c.fIgnoreWidthRatio, 0.5f);
    EXPECT_FLOAT_EQ(c.fIgnoreHeightRatio, 0.6f);
    EXPECT_EQ(c.nRadiusOffsetX, 7);
    EXPECT_EQ(c.nRadiusOffsetY, 9);
    std::filesystem::remove_all(dir);
}

}  // namespace

// A region is no new candidate when a larger one (regions come largest first)
// covers it: inside it, hanging from it, or below it and overlapping its columns.
TEST_F(DetectFace, RegionsCoveredByALargerRegionAreNoCandidates) {
    // An upper bar with two legs, 300..359 by 100..199, 1800 pixels.
    const std::vector<Patch> arch = {Patch{300, 100, 360, 110, 30.0f},
                                     Patch{300, 110, 306, 200, 30.0f},
                                     Patch{354, 110, 360, 200, 30.0f}};
    // Stands in columns 300 to 359. In the cases below it, a patch starting at column 370 shares
    // none of them and remains a candidate, while one starting at 330 shares thirty and is
    // covered.
    const Patch bar{300, 100, 360, 160, 30.0f};  // 3600 pixels
    struct Case {
        const char* name;
        std::vector<Patch> patches;
        size_t candidates;
    };
    // Takes the list by value, so arch itself stays unchanged and can be used for several cases.
    auto with = [](std::vector<Patch> v, Patch p) {
        v.push_back(p);
        return v;
    };
    // The patches inside the arch touch neither leg: columns 306 to 319 and 340 to 353 stay cool.
    // They are regions of their own and are dropped only because they lie within the larger
    // region's rectangle.
    const Case cases[] = {
        {"side by side", {bar, Patch{400, 100, 450, 140, 30.0f}}, 2},
        {"below, apart in columns", {bar, Patch{370, 200, 420, 240, 30.0f}}, 2},
        {"below, overlapping columns", {bar, Patch{330, 200, 380, 240, 30.0f}}, 1},
        {"below, the same columns", {bar, Patch{300, 200, 360, 230, 30.0f}}, 1},
        {"inside", with(arch, Patch{320, 130, 340, 180, 30.0f}), 1},
        {"hanging out below", with(arch, Patch{320, 150, 340, 230, 30.0f}), 1},
        // Only its top left corner lies in the larger region (a bar with one leg).
        {"top corner inside",
         {Patch{300, 100, 360, 130, 30.0f}, Patch{300, 130, 315, 200, 30.0f},
          Patch{325, 175, 375, 215, 30.0f}},
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const Scene room;
        Learn(room);
        Scene s = room;
        s.patches = c.patches;
        Frame(s);
        // Only the candidate stage is checked; the patches need not look like heads.
        EXPECT_EQ(m_det->GetBlobObjects().size(), c.candidates);
    }
}

// Each scene fails one head-shape rule only: the same scene with that part
// changed is a face.
TEST_F(DetectFace, HeadShapeRulesRejectWhatIsNoHead) {
    // Adds a body 21 columns wide below a head patch that ends at row 200, so the solid and the
    // hollow head differ in nothing but the hole.
    auto withBody = [](std::vector<Patch> head) {
        head.push_back(Patch{310, 200, 331, 480, 32.5f});
        return head;
    };
    // A low head, 40 wide and 30 high, over shoulders of a chosen width. The patch is one column
    // wider than the number given: 20 makes 21 columns, over half the head, and 14 makes 15, under
    // half.
    auto shortHead = [](int shoulders) {
        Scene s;
        Person p = At(320, 150, 36.5f, 40, 30);
        p.shoulderW = 0;
        s.people = {p};
        s.patches = {Patch{320 - shoulders / 2, 186, 320 + shoulders / 2 + 1, 480, 32.5f}};
        return s;
    };
    // Puts small warm spots, 8 wide and 5 high, over a normal head that starts at row 150. They
    // end at row 144 and stand 14 columns apart, so they are separate from the head and from each
    // other.
    auto warmAbove = [](int count) {
        Scene s;
        s.people = {At(320, 150)};
        for (int i = 0; i < count; ++i)
            s.patches.push_back(Patch{306 + 14 * i, 140, 314 + 14 * i, 145, 32.5f});
        return s;
    };
    Scene solid, ring;
    solid.patches = withBody({Patch{305, 150, 336, 200, 36.5f}});
    // The same head with a cool hole over its inner sample points.
    ring.patches = withBody({Patch{305, 150, 336, 158, 36.5f}, Patch{305, 178, 336, 200, 36.5f},
                             Patch{305, 158, 311, 178, 36.5f}, Patch{329, 158, 336, 178, 36.5f}});
    struct Case {
        const char* name;
        Scene scene;
        int targets;
    };
    const Case cases[] = {
        {"solid head", solid, 1},
        {"hollow head (contour)", ring, 0},
        {"shoulders 20 wide", shortHead(20), 1},
        {"shoulders 14 wide, under half the head", shortHead(14), 0},
        {"one warm thing above", warmAbove(1), 1},
        {"two warm things above", warmAbove(2), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Make();
        const Scene room;
        Learn(room);
        // A single frame after learning decides each case.
        EXPECT_EQ(Frame(c.scene), c.targets);
    }
}
