// One detection pass at 640 x 480 as the processing thread runs it (levels,
// then Detect, under the detector's lock), while learning and once the
// background is ready, with 0, 3 and 10 people in view; the "result" counter
// is a digest of every target found, the same for any correct build. Beside
// it, the level image against convertTo and the labeller against
// connectedComponentsWithStats (8-connectivity), each checked against the
// former way (a scalar level loop, a mask written point by point).
#include <benchmark/benchmark.h>

#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

#include "bench/paired.h"
#include "camera/BlobEx.h"
#include "camera/DetectFace.h"
#include "camera/Kcv.h"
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

// FNV-1a over the targets of one pass.
uint32_t Digest(uint32_t h, const CDetectFace& det, int count) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(det.GetTargets());
    for (size_t k = 0; k < sizeof(STRUCT_TARGET_INFO) * size_t(count); ++k)
        h = (h ^ bytes[k]) * 16777619u;
    return h;
}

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
    // The digest of the first passes, before the timing.
    uint32_t digest = 2166136261u;
    for (size_t f = 0; f < 2 * frames.size(); ++f) {
        digest = Digest(digest, det, Pass(det, frames[f % frames.size()]));
        now += 33;
    }
    std::vector<double> times;
    size_t i = 0;
    int targets = 0;
    for (auto _ : state) {
        times.push_back(bench::MicrosOf([&] { targets = Pass(det, frames[i++ % frames.size()]); }));
        now += 33;
    }
    state.counters["targets"] = targets;
    state.counters["median_us"] = bench::Median(times);
    state.counters["result"] = double(digest % 1000000u);
}
BENCHMARK(BM_DetectRunning)->Arg(0)->Arg(3)->Arg(10)->Unit(benchmark::kMillisecond);

// The foreground of a running detector with three people in view.
struct Foreground {
    std::vector<float> temp;
    std::vector<uint8_t> mask = std::vector<uint8_t>(size_t(kW) * kH);
    Foreground() {
        uint32_t now = 1000;
        CDetectFace det(STRUCT_DETECT_CONFIG{}, [&] { return now; });
        det.SetImageSize(kW, kH, 1920, 1080, nullptr);
        const auto empty = Frames(camsim::PeopleFrame{});
        Pass(det, empty[0]);
        now += 3001;
        Pass(det, empty[1]);
        camsim::PeopleFrame s;
        s.people = People(3);
        temp = Frames(s)[0];
        Pass(det, temp);
        std::memcpy(mask.data(), det.GetForeground(), mask.size());
    }
};

void BM_Ratio_LevelImage(benchmark::State& state) {
    Foreground f;
    CDetectFace det(STRUCT_DETECT_CONFIG{}, [] { return 1000u; });
    det.SetImageSize(kW, kH, 1920, 1080, nullptr);
    std::vector<uint8_t> level(size_t(kW) * kH);
    det.TempToLevel(f.temp.data(), level.data());
    for (size_t i = 0; i < level.size(); ++i) {
        if (level[i] != TempLevel(f.temp[i])) {
            state.SkipWithError("the level image differs from the scalar loop");
            return;
        }
    }
    cv::Mat temp(kH, kW, CV_32F, f.temp.data()), base;
    bench::Paired(
        state, "levels",
        [&] {
            det.TempToLevel(f.temp.data(), level.data());
            benchmark::DoNotOptimize(level.data());
        },
        [&] {
            temp.convertTo(base, CV_8U, 5.0);
            benchmark::DoNotOptimize(base.data);
        });
}
BENCHMARK(BM_Ratio_LevelImage);

// The most frequent level of the frame's levels, against the former way:
// calcHist over [0, 256) and the first fullest bin.
void BM_Ratio_PeakLevel(benchmark::State& state) {
    Foreground f;
    std::vector<uint8_t> level(size_t(kW) * kH);
    for (size_t i = 0; i < level.size(); ++i)
        level[i] = TempLevel(f.temp[i]);
    CKcv kcv;
    kcv.Init(kW, kH, 1);
    const cv::Mat image(kH, kW, CV_8U, level.data());
    const int channels[] = {0}, bins[] = {256};
    const float range[] = {0.0f, 256.0f};
    const float* ranges[] = {range};
    cv::Mat hist;
    auto former = [&] {
        cv::calcHist(&image, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        int maxIdx[2] = {0, 0};
        cv::minMaxIdx(hist, nullptr, nullptr, nullptr, maxIdx);
        return maxIdx[0];
    };
    if (kcv.PeakLevel(level.data()) != former()) {
        state.SkipWithError("the peak level differs from calcHist's");
        return;
    }
    int peak = 0;
    bench::Paired(
        state, "kcv", [&] { peak = kcv.PeakLevel(level.data()); },
        [&] { benchmark::DoNotOptimize(former()); });
    state.counters["peak"] = peak;
}
BENCHMARK(BM_Ratio_PeakLevel);

// The labeller as the detector runs it first (size filter 100, the whole
// image less the border), its regions collected, against OpenCV's labelling
// with statistics.
void BM_Ratio_Labeller(benchmark::State& state) {
    Foreground f;
    CBlobEx blob;
    const pv::Rect area{5, 5, kW - 5, kH - 5};
    if (!blob.Alloc() || !blob.Setup(kW, kH, 16, area)) {
        state.SkipWithError("no labeller");
        return;
    }
    blob.SetSizeFilter(100);
    blob.Run(f.mask.data(), pv::Rect{0, 0, kW, kH});
    blob.Collect();
    // Each region's mask against the former one, written point by point from
    // a second handle that labels the same image the same way.
    GLK_HANDLE handle = 0;
    const GLK_RECT inner{5, 5, kW - 5, kH - 5}, whole{0, 0, kW, kH};
    const GLK_SETTINGS settings{kW, kH, 1, 1, 16, inner, 128, inner};
    GLK_Alloc(&handle);
    GLK_Set(handle, &settings);
    GLK_SetSizeFilter(handle, 100);
    GLK_SetRect(handle, &whole);
    GLK_Run(handle, f.mask.data(), 0);
    std::vector<uint8_t> mask(f.mask.size()), former(f.mask.size());
    std::vector<GLK_POINT> points;
    bool same = true;
    for (int i = 0; i < blob.GetBlobCount() && same; ++i) {
        const STRUCT_BLOB_INFO& info = blob.GetBlob(i);
        blob.GetMask(i, kW, kH, mask.data());
        std::fill(former.begin(), former.end(), 0);
        points.resize(info.count);
        const int n = GLK_GetPoint(handle, info.label, points.data(), info.count);
        for (int k = 0; k < n; ++k)
            former[size_t(points[k].y) * kW + points[k].x] = 255;
        same = mask == former;
    }
    GLK_Reset(handle);
    GLK_Free(handle);
    if (!same || blob.GetBlobCount() == 0) {
        state.SkipWithError("a region mask differs from the point-by-point one");
        return;
    }
    cv::Mat image(kH, kW, CV_8U, f.mask.data()), labels, stats, centroids;
    int regions = 0;
    bench::Paired(
        state, "glomkit",
        [&] {
            blob.Run(f.mask.data(), pv::Rect{0, 0, kW, kH});
            blob.Collect();
            regions = blob.GetBlobCount();
        },
        [&] {
            const int n = cv::connectedComponentsWithStats(image, labels, stats, centroids, 8);
            benchmark::DoNotOptimize(n);
        });
    state.counters["regions"] = regions;
}
BENCHMARK(BM_Ratio_Labeller);

}  // namespace
