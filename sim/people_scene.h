// People in front of the camera: a still warm room, and people with a rounded
// head (a hot face core, a cooler rim), a neck and clothed shoulders down to
// the bottom edge. Scripted scenes place them frame by frame; the demo scene
// lets them walk in, stop in front of the camera and walk out again.
#pragma once

#include <cstdint>
#include <memory>
#include <random>
#include <vector>

#include "sim/scene.h"

namespace camsim {

struct Person {
    int cx = 320;   // head centre column
    int top = 120;  // first row of the head
    int headW = 40;
    int headH = 50;
    float face = 36.5f;     // face core
    float rimDrop = 3.0f;   // the head's rim (hair, edge blur) is this much cooler
    float bodyDrop = 4.0f;  // neck and clothed shoulders are this much cooler
    int shoulderW = 96;     // 0: none (a patch may stand in)
};

// A filled rectangle, right and bottom exclusive.
struct Patch {
    int left, top, right, bottom;
    float temp;
};

// One frame of people: the room, who stands where, and plain warm patches.
struct PeopleFrame {
    int width = 640;
    int height = 480;
    float background = 24.5f;
    float noise = 0.1f;  // uniform, plus or minus
    std::vector<Person> people;
    std::vector<Patch> patches;
};

// Paints one frame at width x height (the frame's own size is not used);
// the noise comes from rng.
void PaintPeople(const PeopleFrame& frame, int width, int height, std::mt19937& rng,
                 float* celsius);
// What a visible camera sees of the same frame: one Look per pixel.
void PaintPeopleLook(const PeopleFrame& frame, int width, int height, uint8_t* look);
// One frame at its own size.
std::vector<float> RenderPeople(const PeopleFrame& frame, std::mt19937& rng);

// A scripted scene: frame i of the cycle shows frames[i]; the noise of each
// frame is fixed by the seed.
std::shared_ptr<const Scene> MakePeopleScene(std::vector<PeopleFrame> frames, uint32_t seed = 1);

// The demo's script: an empty room for the first 90 frames (the detector's
// learning phase), then visitors, one or two side by side, who walk in from
// one side, stand, and walk out the other side; now and then a feverish face.
constexpr int kPeopleDemoFrames = 240;
PeopleFrame PeopleDemoFrame(uint32_t seed, int frame, int width, int height);
std::shared_ptr<const Scene> MakePeopleDemo(uint32_t seed = 1);

}  // namespace camsim
