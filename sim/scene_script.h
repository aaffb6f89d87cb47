// Scene scripts: a small text format that says who stands in front of the
// simulated camera and when, so an alarm can be checked by hand and by tests
// with known faces and times. The README describes the format.
//
//   # one feverish visitor for five seconds, then nobody
//   room 24.5
//   blackbody 40.8 580 60
//   length 12
//   person 320 150 40 50 37.8 4.0 9.0
//
// The script repeats after its length; times are seconds of the stream.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "sim/scene.h"

namespace camsim {

struct ScriptPerson {
    int cx = 320;   // head centre column, sensor pixels
    int top = 150;  // first row of the head
    int headW = 40;
    int headH = 50;
    float face = 36.5f;  // face core, degrees Celsius
    double enter = 0.0;  // seconds: present from here
    double leave = 0.0;  // up to here (exclusive)
};

struct SceneScript {
    float room = 24.5f;
    bool blackbody = false;
    float blackbodyTemp = 40.8f;
    int blackbodyX = 580;
    int blackbodyY = 60;
    double length = 0.0;  // 0: one second after the last leave
    std::vector<ScriptPerson> people;
};

// Reads a script; false with "line N: why" in error for the first bad line.
bool ParseSceneScript(const std::string& text, SceneScript* script, std::string* error);
bool LoadSceneScript(const std::string& path, SceneScript* script, std::string* error);

// The scene of a script streamed at fps frames per second (0 counts as 30):
// one rendered frame pair per stretch in which nobody enters or leaves.
std::shared_ptr<const Scene> MakeScriptScene(const SceneScript& script, double fps,
                                             uint32_t seed = 1);

}  // namespace camsim
