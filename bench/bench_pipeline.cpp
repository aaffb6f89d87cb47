// One processing pass of the camera manager's processing thread at 640 x 481,
// as it runs for every frame: with 0, 3 and 30 faces in view, isotherms and
// smoothing on and off. BM_Pass times the pass itself; BM_Steps runs the same
// steps one by one and reports the median of each (microseconds) as counters.
// BM_BlackBody times the blackbody step: the search with no blackbody in view
// (its worst case) and the tracking of one found, and its share of the pass.
// The baseline of a pass is a memcpy of the bytes it touches once: the raw
// frame and the frame's temperature, grey, colour and detector images.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/paired.h"
#include "camera/DetectFace.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/config/Isotherm.h"
#include "platform/os/module.h"
#include "sim/blackbody_scene.h"
#include "sim/people_scene.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/support/scenes.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kW = 640, kH = 480;
constexpr int kFrames = 8;  // distinct noisy renderings, cycled through

std::vector<camsim::Person> People(int count) {
    if (count <= 3)
        return pv::test::PeopleSideBySide(count);
    std::vector<camsim::Person> people;
    // A crowd in three rows of ten. A head below another counts as hidden
    // behind it unless it is wider on both sides, so each row is wider.
    const int widths[] = {34, 38, 42}, heights[] = {40, 42, 44}, tops[] = {90, 190, 300};
    for (int i = 0; i < count; ++i) {
        camsim::Person p;
        const int row = (i / 10) % 3;
        p.cx = 64 + (i % 10) * 57;
        p.top = tops[row];
        p.headW = widths[row];
        p.headH = heights[row];
        p.shoulderW = 0;
        people.push_back(p);
    }
    return people;
}

// Raw frames of a scene as the camera sends them (NORMAL range), telemetry
// row zero.
std::vector<std::vector<uint16_t>> RawFrames(const camsim::Scene& scene) {
    const camsim::Range range{"NORMAL", -20.0f, 120.0f, 2000, 14000};
    std::vector<std::vector<uint16_t>> frames;
    std::vector<float> celsius(static_cast<size_t>(kW) * kH);
    for (int f = 0; f < kFrames; ++f) {
        scene.Render(f, kW, kH, celsius.data());
        std::vector<uint16_t> raw(kRawBufferWords, 0);
        for (size_t i = 0; i < celsius.size(); ++i)
            raw[i] = camsim::RawFromCelsius(range, celsius[i]);
        frames.push_back(std::move(raw));
    }
    return frames;
}

std::shared_ptr<const camsim::Scene> Room(int people, bool blackbody) {
    camsim::PeopleFrame frame;
    frame.people = People(people);
    auto scene = camsim::MakePeopleScene(std::vector<camsim::PeopleFrame>(kFrames, frame));
    if (!blackbody)
        return scene;
    camsim::BlackBody bb;
    bb.cx = 600;
    bb.cy = 40;
    return camsim::WithBlackBody(scene, bb);
}

// A manager without a camera, set up as a connected one: the frame region,
// a compensation preset, a ready detector, and frames from the 100th on.
class Bench {
public:
    Bench(int people, bool isotherm, bool smoothing, int model, bool blackbodyInView)
        : m_manager(Env()), m_offline(m_manager, m_record), m_slots(&m_manager) {
        CAppContext::GetInstance().SetModelType(model);
        m_pool.Allocate(false);
        m_manager.SetRoiSlots(&m_slots);
        m_record.env.PRIVATE_ENABLE = smoothing ? 1 : 0;
        m_record.env.PRIVATE_TYPE = 1;
        m_record.env.PRIVATE_LEVEL = 10;
        m_record.env.BLACKBODY_TEMP = 40.0f;
        m_record.imageConfig.USE_QDX = 1;
        STRUCT_QDX_TC_DATA& tc = m_record.qdx.tc[0];
        tc.PIXEL_COUNT1 = 50;
        tc.PIXEL_COUNT2 = 100;
        tc.PIXEL_COUNT3 = 150;
        tc.PIXEL_COUNT4 = 200;
        tc.PIXEL_COUNT5 = 250;
        tc.PIXEL_COUNT6 = 300;
        tc.OFFSET7 = 0.7f;
        {
            CLockGuard guard(m_slots.GetLock());
            m_slots.AddRoi(kRoiKindFrame, "Image", 0, kFrameRoiSlot, 0, 0, kW - 1, kH - 1);
        }
        if (isotherm) {
            STRUCT_ISOTHERM iso;
            iso.Init(0);
            iso.m_bEnable = 1;
            iso.m_fMinTemp = 35.0f;
            iso.m_fMaxTemp = 40.0f;
            m_manager.SetIsoTherm(&iso);
        }
        m_detector.SetImageSize(kW, kH, 1920, 1080, &m_record);
        const auto empty = RawFrames(*Room(0, blackbodyInView));
        m_frames = RawFrames(*Room(people, blackbodyInView));
        // Learn the empty room, then let the detector see the people.
        m_offline.probe.SetFrameCount(kDetectStartFrame);
        Feed(empty[0]);
        m_now += 3001;
        for (int i = 1; i < 30; ++i)
            Feed(empty[i % kFrames]);
        for (int i = 0; i < 30; ++i)
            Feed(m_frames[i % kFrames]);
    }

    // One whole pass through the manager's own frame step.
    void Feed(const std::vector<uint16_t>& raw) {
        STRUCT_RAW_BUFFER* buffer = m_offline.probe.TakeFreeRaw();
        std::copy(raw.begin(), raw.end(), buffer->pWords.get());
        m_offline.probe.QueueFilled(buffer);
        m_offline.probe.ProcessFrame();
        m_now += 33;
        if (STRUCT_IR_FRAME* frame = m_pool.PopFeverReadBuffer())
            m_pool.RecycleFeverBuffer(frame);
    }
    const std::vector<uint16_t>& Frame(size_t i) const { return m_frames[i % m_frames.size()]; }

    CCameraManager& Manager() { return m_manager; }
    CCameraManagerProbe& Probe() { return m_offline.probe; }
    CFrameBufferPool& Pool() { return m_pool; }
    STRUCT_CAMERA_RECORD& Record() { return m_record; }
    void Tick() { m_now += 33; }

private:
    STRUCT_CAMERA_MANAGER_ENV Env() {
        STRUCT_CAMERA_MANAGER_ENV env;
        env.pConfig = &Config();
        env.pDetectFace = &m_detector;
        env.pPool = &m_pool;
        env.tickSource = [this] { return m_now; };
        return env;
    }
    static CConfigIni& Config() {
        static CConfigIni config(ProgramFolder() + "/Config.ini");
        return config;
    }
    static std::string ProgramFolder() {
        static const std::string dir = [] {
            const auto d = std::filesystem::temp_directory_path() /
                           ("bench_pipeline_" + std::to_string(getpid()));
            std::filesystem::create_directories(d);
            pv::SetProgramFolder(d.string());
            static const std::string s_remove = d.string();
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(s_remove, ignored);
            });
            return d.string();
        }();
        return dir;
    }

    uint32_t m_now = 1000;
    CFrameBufferPool m_pool;
    CDetectFace m_detector{STRUCT_DETECT_CONFIG{}, [this] { return m_now; }};
    STRUCT_CAMERA_RECORD m_record;
    CCameraManager m_manager;
    OfflinePipeline m_offline;
    FakeRoiSlots m_slots;
    std::vector<std::vector<uint16_t>> m_frames;
};

using bench::Median;

// Bytes of one pass: raw words in; measured and display temperatures, grey
// and colour images, and the three detector images out (the isotherm image
// too when it is drawn).
size_t TouchedBytes(bool isotherm) {
    const size_t n = kIrFrameElements;
    return kRawBufferWords * sizeof(uint16_t) + 2 * n * sizeof(float) + n +
           (isotherm ? 2 : 1) * n * sizeof(uint32_t) + 3 * n;
}

void BM_Pass(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0, 0,
                false);
    std::vector<uint8_t> from(TouchedBytes(state.range(1) != 0), 1), to(from.size());
    size_t i = 0;
    bench::Paired(
        state, "pass", [&] { bench.Feed(bench.Frame(i++)); },
        [&] {
            std::memcpy(to.data(), from.data(), from.size());
            benchmark::DoNotOptimize(to.data());
        });
    state.counters["targets"] = bench.Probe().TargetCount();
}
BENCHMARK(BM_Pass)
    ->ArgNames({"faces", "iso", "smooth"})
    ->ArgsProduct({{0, 3, 30}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The pass step by step, in the processing thread's order.
void BM_Steps(benchmark::State& state) {
    Bench bench(static_cast<int>(state.range(0)), state.range(1) != 0, state.range(2) != 0, 0,
                false);
    CCameraManager& m = bench.Manager();
    CCameraManagerProbe& probe = bench.Probe();
    std::map<std::string, std::vector<double>> times;
    auto timed = [&](const char* name, auto&& step) {
        const auto start = Clock::now();
        step();
        times[name].push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    };
    size_t i = 0;
    for (auto _ : state) {
        STRUCT_IR_FRAME* frame = bench.Pool().GetFeverWriteBuffer();
        probe.SetWriteFrame(frame);
        STRUCT_RAW_BUFFER* raw = probe.TakeFreeRaw();
        const std::vector<uint16_t>& source = bench.Frame(i++);
        std::copy(source.begin(), source.end(), raw->pWords.get());
        probe.SetFrameCount(m.m_nFrameCount + 1);
        timed("1_blackbody", [&] { m.ProcessBlackBody(raw->pWords.get()); });
        timed("2_raw2temp", [&] { m.ConvertRawToTemp(raw->pWords.get()); });
        probe.ReturnRaw(raw);
        timed("3_detect", [&] { m.DetectTargets(); });
        timed("4_templist", [&] { m.UpdateTempList(); });
        timed("5_compensation", [&] { m.ApplyPixelCountCompensation(); });
        timed("6_roistats", [&] { m.UpdateROIStats(); });
        timed("7_histogram", [&] { m.UpdateHistogram(); });
        timed("8_range", [&] { m.UpdateDisplayRange(); });
        timed("9_smooth", [&] { probe.Smooth(); });
        timed("10_grey", [&] { m.UpdateGreyImage(); });
        timed("11_palette",
              [&] { DIDER_GetPalettedImage(probe.IspObject(), frame->pPaletted, frame->pGrey); });
        if (state.range(1) != 0) {
            timed("12_isotherm", [&] {
                DIDER_GetIsoImage(probe.IspObject(), frame->pIsotherm, frame->pPaletted,
                                  frame->pMeasuredTemp, frame->pGrey);
            });
        }
        bench.Pool().PushFeverReadBuffer(frame);
        if (STRUCT_IR_FRAME* drawn = bench.Pool().PopFeverReadBuffer())
            bench.Pool().RecycleFeverBuffer(drawn);
        bench.Tick();
    }
    for (auto& [name, values] : times)
        state.counters[name + "_us"] = Median(values);
}
BENCHMARK(BM_Steps)
    ->ArgNames({"faces", "iso", "smooth"})
    ->ArgsProduct({{0, 3, 30}, {0, 1}, {0, 1}})
    ->Unit(benchmark::kMillisecond);

// The blackbody step alone: 0 searches a frame with no blackbody in view, 1
// tracks one that was found. The pass median with it, 3 faces.
void BM_BlackBody(benchmark::State& state) {
    const bool inView = state.range(0) != 0;
    Bench bench(3, false, false, 1, inView);
    CCameraManager& m = bench.Manager();
    std::vector<double> step, pass;
    std::vector<uint16_t> raw(kRawBufferWords);
    size_t i = 0;
    for (auto _ : state) {
        const std::vector<uint16_t>& source = bench.Frame(i++);
        std::copy(source.begin(), source.end(), raw.begin());
        auto start = Clock::now();
        m.ProcessBlackBody(raw.data());
        step.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
        start = Clock::now();
        bench.Feed(source);
        pass.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    state.counters["step_median_us"] = Median(step);
    state.counters["pass_median_us"] = Median(pass);
    state.counters["step_share"] = Median(pass) > 0.0 ? Median(step) / Median(pass) : 0.0;
    state.counters["status"] = static_cast<int>(m.m_nBBADStatus);
}
BENCHMARK(BM_BlackBody)->ArgName("in_view")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
