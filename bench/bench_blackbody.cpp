// The blackbody step of one 640 x 480 raw frame: the full search when no
// blackbody is in view (the worst case: it runs on every frame), and the
// tracking step once the blackbody is locked. Each pass corrects a fresh copy
// of one of eight camsim frames; BM_FrameCopy is that copy alone. The "result"
// counter is a digest of what the passes before the timing found and of the
// corrected frames, the same for any correct build.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "camera/BlackBodyDetector.h"
#include "sim/blackbody_scene.h"
#include "sim/camsim.h"
#include "sim/people_scene.h"

namespace {

constexpr int kW = 640, kH = 480;
const camsim::Range kNormal{"NORMAL", -20.0f, 120.0f, 2000, 14000};

std::vector<std::vector<uint16_t>> Frames(const camsim::Scene& scene) {
    std::vector<std::vector<uint16_t>> frames;
    std::vector<float> celsius(kW * kH);
    for (int f = 0; f < 8; ++f) {
        scene.Render(f, kW, kH, celsius.data());
        std::vector<uint16_t> raw(celsius.size());
        for (size_t i = 0; i < raw.size(); ++i)
            raw[i] = camsim::RawFromCelsius(kNormal, celsius[i]);
        frames.push_back(std::move(raw));
    }
    return frames;
}

// Three people in the room and no blackbody.
std::shared_ptr<const camsim::Scene> People() {
    camsim::PeopleFrame f;
    for (int cx : {160, 320, 480}) {
        camsim::Person p;
        p.cx = cx;
        p.top = 130;
        f.people.push_back(p);
    }
    return camsim::MakePeopleScene({f});
}

bool Pass(CBlackBodyDetector& det, std::vector<uint16_t>& work, const std::vector<uint16_t>& frame,
          uint32_t* digest = nullptr) {
    std::memcpy(work.data(), frame.data(), frame.size() * sizeof(uint16_t));
    pv::Rect rc{};
    int offset = 0;
    const bool found =
        det.Detect(work.data(), kW, kH, -20.0f, 120.0f, 40.8f, &rc, &offset, false, {0, 0, kW, kH});
    if (digest) {  // FNV-1a
        auto mix = [&](const void* p, size_t n) {
            for (size_t k = 0; k < n; ++k)
                *digest = (*digest ^ static_cast<const uint8_t*>(p)[k]) * 16777619u;
        };
        const int values[] = {found, rc.left, rc.top, rc.right, rc.bottom, offset};
        mix(values, sizeof values);
        mix(work.data(), work.size() * sizeof(uint16_t));
    }
    return found;
}

// Runs the first 16 passes over the frames for the digest.
uint32_t Digest(CBlackBodyDetector& det, std::vector<uint16_t>& work,
                const std::vector<std::vector<uint16_t>>& frames) {
    uint32_t digest = 2166136261u;
    for (size_t f = 0; f < 16; ++f)
        Pass(det, work, frames[f % frames.size()], &digest);
    return digest;
}

void BM_FrameCopy(benchmark::State& state) {
    const auto frames = Frames(*camsim::MakeWarmRoom());
    std::vector<uint16_t> work(kW * kH);
    size_t i = 0;
    for (auto _ : state) {
        const auto& frame = frames[i++ % frames.size()];
        std::memcpy(work.data(), frame.data(), frame.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(work.data());
    }
}
BENCHMARK(BM_FrameCopy)->Unit(benchmark::kMicrosecond);

void BM_BlackBodySearchNothingInView(benchmark::State& state) {
    const auto frames = Frames(*People());
    std::vector<uint16_t> work(kW * kH);
    CBlackBodyDetector det;
    state.counters["result"] = double(Digest(det, work, frames) % 1000000u);
    size_t i = 0;
    int found = 0;
    for (auto _ : state)
        found += Pass(det, work, frames[i++ % frames.size()]);
    state.counters["found"] = found;
}
BENCHMARK(BM_BlackBodySearchNothingInView)->Unit(benchmark::kMicrosecond);

void BM_BlackBodyTracking(benchmark::State& state) {
    camsim::BlackBody bb;
    bb.cx = 580;
    bb.cy = 60;
    bb.diameter = static_cast<int>(state.range(0));
    const auto frames = Frames(*camsim::WithBlackBody(People(), bb));
    std::vector<uint16_t> work(kW * kH);
    CBlackBodyDetector det;
    state.counters["result"] = double(Digest(det, work, frames) % 1000000u);
    if (!det.IsTracking()) {
        state.SkipWithError("the blackbody was not locked");
        return;
    }
    size_t i = 0;
    int lost = 0;
    for (auto _ : state)
        lost += !Pass(det, work, frames[i++ % frames.size()]);
    state.counters["lost"] = lost;
}
BENCHMARK(BM_BlackBodyTracking)->Arg(8)->Arg(12)->Arg(16)->Unit(benchmark::kMicrosecond);

}  // namespace
