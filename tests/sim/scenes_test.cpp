/*
 * Checks the simulator's generated scenes by sampling their descriptions and rendered
 * temperatures. The people demo is examined as lists of persons per frame, without rendering,
 * while the blackbody is painted into plain float images and measured pixel by pixel. The last
 * test joins both: it renders the combined demo scene to find the disc, then uses the person lists
 * for the same seed to measure how far faces stay from it. Images are row by row, so pixel (x, y)
 * is at y * width + x.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sim/blackbody_scene.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"

namespace {

constexpr int kW = 640, kH = 480;

TEST(PeopleDemo, VisitorsLookLikePeopleAndLeaveTheRoomEmptyForLearning) {
    int pairs = 0, fevers = 0, visitors = 0;
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        for (int frame = 0; frame < camsim::kPeopleDemoFrames; ++frame) {
            const camsim::PeopleFrame f = camsim::PeopleDemoFrame(seed, frame, kW, kH);
            // Frames 0 to 89 and the last one must be empty for every seed; all checks below apply
            // to the frames between.
            if (frame < 90 || frame == camsim::kPeopleDemoFrames - 1) {
                ASSERT_TRUE(f.people.empty()) << seed << " frame " << frame;
                continue;
            }
            EXPECT_GE(f.background, 24.0f);
            EXPECT_LE(f.background, 25.0f);
            EXPECT_LE(f.noise, 0.1f);
            for (const camsim::Person& p : f.people) {
                EXPECT_GE(p.headW, 35);
                EXPECT_LE(p.headW, 50);
                EXPECT_GE(p.headH, 45);
                EXPECT_LE(p.headH, 60);
                EXPECT_GE(p.bodyDrop, 0.8f);
                EXPECT_GE(p.top, 100);  // clear background above the head
                EXPECT_LE(p.top + p.headH, kH / 2);
                // Faces must fall in one of two separate bands. A value such as 37.0 fails both,
                // which keeps normal and feverish visitors clearly apart.
                const bool normal = p.face >= 35.0f && p.face <= 36.5f;
                EXPECT_TRUE(normal || p.face >= 37.5f) << p.face;
            }
            // Standing in front of the camera: wholly inside the image.
            if (frame == 127 || frame == 202) {
                // Counts sampled moments rather than people: 20 seeds at two frames each give the
                // 40 expected below, and pairs is a share of those 40.
                ++visitors;
                pairs += f.people.size() == 2;
                for (const camsim::Person& p : f.people) {
                    fevers += p.face >= 37.5f;
                    EXPECT_GE(p.cx - p.shoulderW / 2, 0) << seed;
                    EXPECT_LT(p.cx + p.shoulderW / 2, kW) << seed;
                }
            }
        }
    }
    EXPECT_EQ(visitors, 40);
    EXPECT_GT(pairs, 4);
    EXPECT_LT(pairs, 30);
    EXPECT_GT(fevers, 2);
}

TEST(BlackBodyScene, DiscHasASharpRimAPeakedTopAndItsSize) {
    for (int diameter : {8, 11, 16}) {
        camsim::BlackBody bb;
        bb.cx = 100;
        bb.cy = 80;
        bb.diameter = diameter;
        bb.noise = 0.0f;
        std::vector<float> img(kW * kH, 24.5f);
        camsim::PaintBlackBody(bb, 0, kW, kH, img.data());
        int across = 0;
        // Counts hot pixels along row 80, the row of the disc's centre. The threshold of 30 lies
        // between the 24.5 background and the disc.
        for (int x = 0; x < kW; ++x)
            across += img[80 * kW + x] > 30.0f;
        EXPECT_EQ(across, diameter);
        const float top = *std::max_element(img.begin(), img.end());
        EXPECT_NEAR(top, bb.temp, 0.05f * bb.peak + 0.01f);
        // Starts high so that the first disc pixel replaces it; the loop then leaves the coolest
        // pixel above the threshold, which must lie between half the peak and the full peak below
        // bb.temp.
        float rim = 100.0f;
        for (float v : img)
            if (v > 30.0f)
                rim = std::min(rim, v);
        EXPECT_LT(rim, bb.temp - 0.5f * bb.peak);  // mildly peaked
        EXPECT_GT(rim, bb.temp - bb.peak - 0.01f);
        // Nothing but the disc changes: the step from the disc to the room is one pixel.
        int changed = 0;
        for (float v : img)
            changed += v != 24.5f;
        // The bounds bracket a circle's area, about 0.785 of its square: for diameter 8 that is
        // about 50 pixels, between 48 and 64.
        EXPECT_LE(changed, diameter * diameter);
        EXPECT_GE(changed, diameter * diameter * 3 / 4);
    }
}

TEST(BlackBodyScene, RawErrorMovesEveryCountOfTheFrame) {
    const camsim::Range normal{"NORMAL", -20.0f, 120.0f, 2000, 14000};
    camsim::BlackBody bb;
    const auto plain = camsim::WithBlackBody(camsim::MakeWarmRoom(), bb);
    bb.error = camsim::RawError(normal, 100);
    const auto drifting = camsim::WithBlackBody(camsim::MakeWarmRoom(), bb);
    std::vector<float> a(kW * kH), b(kW * kH);
    // Both scenes render the same frame number, so the raw error is the only setting that differs
    // between the images.
    plain->Render(3, kW, kH, a.data());
    drifting->Render(3, kW, kH, b.data());
    // 97 shares no factor with the width of 640, so the samples move through the columns instead
    // of staying in a few.
    for (size_t i = 0; i < a.size(); i += 97) {
        const int d = camsim::RawFromCelsius(normal, b[i]) - camsim::RawFromCelsius(normal, a[i]);
        // One count of slack either way allows for rounding in the two conversions.
        ASSERT_GE(d, 99) << i;
        ASSERT_LE(d, 101) << i;
    }
}

TEST(BlackBodyScene, DemoKeepsTheBlackbodyAwayFromBordersAndFaces) {
    for (const camsim::Geometry g : {camsim::Geometry{640, 480}, camsim::Geometry{384, 288}}) {
        camsim::Settings settings;
        const auto scene = camsim::MakeDemoScene(settings, 0, 5);
        EXPECT_EQ(scene->CycleFrames(), camsim::kPeopleDemoFrames);
        std::vector<float> img(static_cast<size_t>(g.width) * g.height);
        scene->Render(0, g.width, g.height, img.data());
        // Gives 60 for 640 x 480 (480 / 7 is 68) and 41 for 384 x 288, putting the expected centre
        // at (580, 60) and (343, 41).
        const int inset = std::min(60, g.height / 7);
        const int cx = g.width - inset, cy = inset;
        EXPECT_GT(img[cy * g.width + cx], 40.0f);
        EXPECT_LT(img[cy * g.width + cx - 20], 26.0f);
        for (int frame = 90; frame < camsim::kPeopleDemoFrames; ++frame) {
            // The seed 5 must match the one given to MakeDemoScene above, or these would be other
            // visitors than the scene's.
            for (const camsim::Person& p :
                 camsim::PeopleDemoFrame(5, frame, g.width, g.height).people) {
                // Horizontal gap from the disc's centre to the head's box, 0 when the centre is
                // within its width. With cx 580 and a head from 300 to 340 the gap is 240.
                const int dx = std::max({p.cx - p.headW / 2 - cx, cx - (p.cx + p.headW / 2), 0});
                const int dy = std::max({p.top - cy, cy - (p.top + p.headH), 0});
                // Being clear along one axis is enough, hence the larger gap.
                EXPECT_GE(std::max(dx, dy), 20) << frame;
            }
        }
    }
}

}  // namespace
