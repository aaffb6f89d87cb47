// Scene scripts: what the parser takes and refuses (with the line), and a
// scripted scene that shows each person between entering and leaving, at
// the frame slots the stream's rate puts there, over and over.
#include "sim/scene_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;

TEST(SceneScript, ReadsEveryLineKind) {
    camsim::SceneScript s;
    std::string error;
    ASSERT_TRUE(
        camsim::ParseSceneScript("# a feverish visitor\n"
                                 "room 23.5\n"
                                 "\n"
                                 "blackbody 40.8 580 60   # top right\n"
                                 "length 12\n"
                                 "person 320 150 40 50 37.8 4 9.5\n"
                                 "person 200 140 44 52 36.4 5 6\n",
                                 &s, &error))
        << error;
    EXPECT_FLOAT_EQ(s.room, 23.5f);
    EXPECT_TRUE(s.blackbody);
    EXPECT_EQ(s.blackbodyX, 580);
    EXPECT_DOUBLE_EQ(s.length, 12.0);
    ASSERT_EQ(s.people.size(), 2u);
    EXPECT_EQ(s.people[0].cx, 320);
    EXPECT_FLOAT_EQ(s.people[0].face, 37.8f);
    EXPECT_DOUBLE_EQ(s.people[0].leave, 9.5);
    EXPECT_EQ(s.people[1].headW, 44);
}

TEST(SceneScript, RefusesBadLinesNamingThem) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {"room warm\n", "line 1: room needs a temperature"},
        {"room 24\nperson 320 150 40 50 37.8 4\n",
         "line 2: person needs x top width height face enter leave"},
        {"person 320 150 40 50 37.8 6 4\n", "line 1: a person leaves after entering, from 0 s on"},
        {"person 320 150 0 50 37.8 1 4\n", "line 1: a head is 1..640 wide and 1..480 high"},
        {"length 0\n", "line 1: length needs seconds above 0 (at most a day)"},
        {"length 10 s\n", "line 1: unexpected \"s\""},
        {"walker 1 2\n", "line 1: unknown word \"walker\""},
        {"blackbody 40.8\n", "line 1: blackbody needs a temperature and a centre x y"},
    };
    for (const Case& c : cases) {
        camsim::SceneScript s;
        s.room = 99.0f;
        std::string error;
        EXPECT_FALSE(camsim::ParseSceneScript(c.text, &s, &error)) << c.text;
        EXPECT_EQ(error, c.error);
        EXPECT_FLOAT_EQ(s.room, 99.0f) << "a refused script changes nothing";
    }
    std::string error;
    camsim::SceneScript s;
    EXPECT_FALSE(camsim::LoadSceneScript("/nonexistent/scene.txt", &s, &error));
    EXPECT_EQ(error, "cannot read /nonexistent/scene.txt");
}

// Hottest pixel of the frame the slot sends.
float Hottest(const camsim::Scene& scene, int64_t slot) {
    std::vector<float> px(kW * kH);
    scene.Render(scene.FrameForSlot(slot), kW, kH, px.data());
    return *std::max_element(px.begin(), px.end());
}

TEST(SceneScript, PeopleShowBetweenEnteringAndLeavingAndTheScriptRepeats) {
    camsim::SceneScript s;
    std::string error;
    ASSERT_TRUE(
        camsim::ParseSceneScript("room 24\nlength 10\n"
                                 "person 320 150 40 50 37.8 2 5\n"
                                 "person 160 150 40 50 39.5 4 4.5\n",
                                 &s, &error));
    const auto scene = camsim::MakeScriptScene(s, 30.0);
    // Stretches 0-2, 2-4, 4-4.5, 4.5-5, 5-10, each with two noise frames.
    EXPECT_EQ(scene->CycleFrames(), 10);
    struct Case {
        int64_t slot;
        float low, high;  // range of the hottest pixel
    } cases[] = {
        {0, 24.0f, 25.0f},         // empty room
        {59, 24.0f, 25.0f},        // 1.97 s
        {60, 37.5f, 38.0f},        // 2.0 s: the first visitor
        {125, 39.3f, 39.7f},       // 4.17 s: both, the second hotter
        {140, 37.5f, 38.0f},       // 4.67 s: the second left
        {150, 24.0f, 25.0f},       // 5.0 s: empty again
        {300 + 60, 37.5f, 38.0f},  // the next pass
    };
    for (const Case& c : cases) {
        const float t = Hottest(*scene, c.slot);
        EXPECT_GE(t, c.low) << c.slot;
        EXPECT_LE(t, c.high) << c.slot;
    }
    // Neighbouring slots alternate the noise.
    EXPECT_NE(scene->FrameForSlot(60), scene->FrameForSlot(61));
}

}  // namespace
