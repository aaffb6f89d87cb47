// One detection pass at 640 x 480 as the processing thread runs it (levels,
// then Detect, under the detector's lock), while learning and once the
// background is ready, with 0, 3 and 10 people in view.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "camera/DetectFace.h"
#include "sim/people_scene.h"
#include "tests/support/scenes.h"

namespace {

constexpr int kW = 640, kH = 480;

std::vector<camsim::Person> People(int count) {
    if (count <= 3)
        return pv::test::PeopleSideBySide(count);
    std::vector<camsim::Person> people;
    for (int i = 0; i < count; ++i) {  // a crowd in one row, narrower shoulders
        camsim::Person p;
        p.cx = 40 + i * (kW - 80) / (count - 1);
        p.top = 130 + (i % 3) * 15;
        p.headW = 36;
        p.headH = 46;
        p.shoulderW = 48;
        people.push_back(p);
    }
    return people;
}

// A few noisy renderings of the scene, cycled through.
std::vector<std::vector<float>> Frames(const camsim::PeopleFrame& s) {
    std::mt19937 rng(11);
    std::vector<std::vector<float>> frames;
    for (int i = 0; i < 8; ++i)
        frames.push_back(camsim::RenderPeople(s, rng));
    return frames;
}

int Pass(CDetectFace& det, const std::vector<float>& temp) {
    CLockGuard guard(det.GetLock());
    det.TempToLevel(temp.data(), det.GetLevel());
    return det.Detect(temp.data(), pv::Rect{0, 0, kW, kH});
}

void BM_DetectLearning(benchmark::State& state) {
    uint32_t now = 1000;  // time stands still: learning never ends
    CDetectFace det(STRUCT_DETECT_CONFIG{}, [&] { return now; });
    det.SetImageSize(kW, kH, 1920, 1080, nullptr);
    const auto frames = Frames(camsim::PeopleFrame{});
    size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(Pass(det, frames[i++ % frames.size()]));
}
BENCHMARK(BM_DetectLearning)->Unit(benchmark::kMillisecond);

void BM_DetectRunning(benchmark::State& state) {
    uint32_t now = 1000;
    CDetectFace det(STRUCT_DETECT_CONFIG{}, [&] { return now; });
    det.SetImageSize(kW, kH, 1920, 1080, nullptr);
    const camsim::PeopleFrame room;
    const auto empty = Frames(room);
    Pass(det, empty[0]);
    now += 3001;
    Pass(det, empty[1]);
    camsim::PeopleFrame s = room;
    s.people = People(static_cast<int>(state.range(0)));
    const auto frames = Frames(s);
    size_t i = 0;
    int targets = 0;
    for (auto _ : state) {
        targets = Pass(det, frames[i++ % frames.size()]);
        now += 33;
    }
    state.counters["targets"] = targets;
}
BENCHMARK(BM_DetectRunning)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

}  // namespace
