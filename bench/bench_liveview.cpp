// The live view's paint: one newly taken 640 x 480 frame drawn side by side
// with a 1920 x 1080 visible frame at 1920 x 1080, three faces with their
// boxes and labels on both images, and the thermal-only layout. Then the
// latency from the simulated camera sending a frame (30 fps) to the live
// view presenting it, median and 99th percentile, over LIVEVIEW_LATENCY_S
// seconds (60 by default).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "camera/CameraManager.h"
#include "camera/DetectFace.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "platform/kit/application.h"
#include "platform/os/clock.h"
#include "platform/os/module.h"
#include "sim/camsim.h"
#include "sim/scene_script.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/view/draw_ex_probe.h"
#include "view/DrawStaticEx.h"
#include "view/OutputManager.h"
#include "view/ROIManager.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// One application serves the whole process: it is built on the first call, and each view is made
// only after that call. The last argument of setenv is 0, so a QT_QPA_PLATFORM set in the
// environment beforehand wins over "offscreen". argc, name and argv are static so that they live
// as long as the application they are handed to.
pv::kit::Application& App() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_liveview";
    static char* argv[] = {name, nullptr};
    static pv::kit::Application app(argc, argv);
    return app;
}

// The program folder, Config.ini and context the views read.
struct Program {
    Program() {
        dir = fs::temp_directory_path() / "bench_liveview";
        fs::create_directories(dir);
        pv::SetProgramFolder(dir.string() + "/");
        config = std::make_unique<CConfigIni>((dir / "Config.ini").string());
        config->m_fFixBaseTemp = 0.0f;
        CAppContext& context = CAppContext::GetInstance();
        context.LoadResourceLibrary(CAppContext::DefaultResourceLibraryPath());
        context.SetModelType(2);  // the visible camera, no blackbody
        EEPROM_MATCHING_INFO m{};
        // Four matching points at 10 % and 90 % of each image's width and height, in the same
        // corner order in both arrays. They amount to a plain scaling from thermal to visible
        // pixels: (1728 - 192) / (576 - 64) = 3 across and (972 - 108) / (432 - 48) = 2.25 down.
        const int fever[4][2] = {{64, 48}, {576, 48}, {64, 432}, {576, 432}};
        const int real[4][2] = {{192, 108}, {1728, 108}, {192, 972}, {1728, 972}};
        for (int k = 0; k < 4; ++k) {
            m.ptFever[k] = {fever[k][0], fever[k][1]};
            m.ptReal[k] = {real[k][0], real[k][1]};
        }
        context.SetMatchingPoints(m);
    }
    ~Program() {
        // The error_code overload is used so that a folder that cannot be removed does not throw
        // out of the destructor.
        std::error_code ignored;
        fs::remove_all(dir, ignored);
    }
    fs::path dir;
    std::unique_ptr<CConfigIni> config;
};

// Built on first use and shared by all views. Callers run App() first, so at exit this object is
// destroyed before the application.
Program& TheProgram() {
    static Program program;
    return program;
}

// A live view over a pool, camera, output and ROI managers of its own.
struct View {
    explicit View(int displayType) {
        App();
        Program& program = TheProgram();
        pool.Allocate(true);
        record.viewFever.nImageWidth = 640;
        record.viewFever.nImageHeight = 480;
        record.viewReal.nImageWidth = 1920;
        record.viewReal.nImageHeight = 1080;
        record.env.ALARM_TEMP1 = 38.0f;
        record.env.ALARM_TEMP2 = 37.5f;
        record.nDisplayType = displayType;
        roi.SetCameraRecord(&record);
        STRUCT_LIVE_VIEW_ENV env;
        env.pPool = &pool;
        env.pCamera = &camera;
        env.pOutput = &output;
        env.pRoi = &roi;
        env.pConfig = program.config.get();
        view = std::make_unique<CDrawEx>(env);
        view->Create(nullptr, {0, 0, 1920, 1080}, pv::kit::kStylePopup);
        view->Init(nullptr, nullptr, &record, nullptr);
        // The states are set by hand because the view's own camera is never connected here. They
        // are set before UpdateLayout, as is the display type in the record.
        view->m_nViewState = VIEW_STATE_RUNNING;
        view->m_nFeverState = FEVER_STATE_DELIVERING;
        view->m_nRealState = REAL_STATE_DELIVERING;
        view->UpdateLayout();
        probe = std::make_unique<CDrawExProbe>(*view);
        // One visible frame of a flat colour is made current directly, without queuing, and stays
        // so for the life of the view. Only the thermal frame is renewed between paints.
        STRUCT_REAL_BUFFER* real = pool.GetRealWriteBuffer();
        real->matImage.setTo(cv::Scalar(40, 120, 40, 255));
        pool.SetCurrentReal(real);
    }
    ~View() {
        // The probe was built over *view, and the view was given pointers to the pool, managers
        // and record, so the probe goes first, then the view, then those members.
        probe.reset();
        view.reset();
    }
    // A new thermal frame with three faces, as the processing thread queues it.
    void Queue() {
        STRUCT_IR_FRAME* f = pool.GetFeverWriteBuffer();
        // An opaque ramp repeated on each row. Column 300 gives 0xFF646464 and the last column,
        // 639, gives 0xFFD5D5D5, so the product never reaches the alpha byte.
        for (int i = 0; i < 640 * 480; ++i)
            f->pPaletted[i] = 0xFF000000u | static_cast<uint32_t>((i % 640) * 0x010101 / 3);
        // One temperature on each side of the record's two alarm limits and one between them: 36.6
        // is below 37.5, 37.8 lies between 37.5 and 38.0, and 38.4 is above both.
        const float temps[3] = {36.6f, 37.8f, 38.4f};
        f->nTargetCount = 3;
        for (int k = 0; k < 3; ++k) {
            f->targets[k] = STRUCT_TARGET_INFO{};
            // Boxes of 50 x 60 pixels starting at columns 120, 270 and 420, so they never overlap
            // and the last ends at 470, inside the 640 columns.
            f->targets[k].rcFace = {120 + 150 * k, 160, 170 + 150 * k, 220};
            f->targets[k].fTemp = temps[k];
        }
        pool.PushFeverReadBuffer(f);
    }

    CFrameBufferPool pool;
    CCameraManager camera;
    COutputManager output;
    CROIManager roi{&camera, nullptr};
    STRUCT_CAMERA_RECORD record;
    std::unique_ptr<CDrawEx> view;
    std::unique_ptr<CDrawExProbe> probe;
};

void Paint(benchmark::State& state, int displayType) {
    View v(displayType);
    for (auto _ : state) {
        // Filling the 307200 pixels of a new frame is kept out of the measured time, which covers
        // the paint alone.
        state.PauseTiming();
        v.Queue();
        state.ResumeTiming();
        v.probe->Paint();
    }
}

void BM_PaintSideBySide(benchmark::State& state) {
    Paint(state, DISPLAY_SIDE_BY_SIDE);
}
BENCHMARK(BM_PaintSideBySide)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

void BM_PaintThermalOnly(benchmark::State& state) {
    Paint(state, DISPLAY_THERMAL_ONLY);
}
BENCHMARK(BM_PaintThermalOnly)
    ->Unit(benchmark::kMillisecond)
    ->Repetitions(5)
    ->ReportAggregatesOnly();

// A scripted scene that notes when each frame slot leaves the camera (the
// camera asks for the slot's frame as it sends it).
class TimedScene : public camsim::Scene {
public:
    // Wraps another scene and leaves the picture to it; only the send times are added.
    explicit TimedScene(std::shared_ptr<const camsim::Scene> base) : m_base(std::move(base)) {}
    int CycleFrames() const override { return m_base->CycleFrames(); }
    void Render(int frame, int w, int h, float* celsius) const override {
        m_base->Render(frame, w, h, celsius);
    }
    // The time is taken before the base scene is asked. Slot 0 is filed under stamp 1, the number
    // the live view later reads from the frame. The method is const and shares the map with
    // SentAt, hence the mutable members and the lock in both. Entries are never removed: a 60
    // second run at 30 fps leaves about 1800.
    int FrameForSlot(int64_t slot) const override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_sent[static_cast<uint32_t>(slot + 1)] = Clock::now();  // the frame's stamp
        return m_base->FrameForSlot(slot);
    }
    // Returns false and leaves *at untouched for a stamp that was never noted.
    bool SentAt(uint32_t stamp, Clock::time_point* at) const {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_sent.find(stamp);
        if (it == m_sent.end())
            return false;
        *at = it->second;
        return true;
    }

private:
    std::shared_ptr<const camsim::Scene> m_base;
    mutable std::mutex m_lock;
    mutable std::map<uint32_t, Clock::time_point> m_sent;
};

class FrameFlag : public IObserver {
public:
    // Only raises a flag, so the painting stays in the measuring loop. Several notifications
    // before the loop looks merge into one, which is why the loop also checks the pool's ready
    // count.
    void Update(CSubject*, int code, uintptr_t, intptr_t) override {
        if (code == CAMERA_NOTIFY_FRAME)
            pending = true;
    }
    std::atomic<bool> pending{false};
};

void BM_CameraToPresentLatency(benchmark::State& state) {
    App();
    Program& program = TheProgram();
    const char* env = std::getenv("LIVEVIEW_LATENCY_S");
    // Unset gives 60 seconds; zero, a negative number or text that is not a number gives 1.
    const int seconds = env != nullptr ? std::max(1, std::atoi(env)) : 60;
    camsim::SceneScript script;
    script.people.push_back({320, 150, 40, 50, 36.8f, 0.0, 1e6});
    auto scene = std::make_shared<TimedScene>(camsim::MakeScriptScene(script, 30.0));
    camsim::Settings settings;
    settings.scene = scene;
    camsim::CameraSimulator sim(settings);
    if (!sim.Start(0)) {
        state.SkipWithError("camsim does not start");
        return;
    }
    // Has to follow TheProgram(), whose constructor sets model type 2 on its first use. The View
    // below calls it again, but by then the static exists and the 0 stays.
    CAppContext::GetInstance().SetModelType(0);
    // Supplies the pool, record and managers. Its own view is never painted here; the one measured
    // is built further down over the same pool, but with the connected camera.
    View v(DISPLAY_THERMAL_ONLY);
    CAppContext::GetInstance().GetDetectFace()->SetImageSize(640, 480, 1920, 1080, &v.record);
    STRUCT_CAMERA_MANAGER_ENV cenv;
    cenv.pConfig = program.config.get();
    cenv.pPool = &v.pool;
    CCameraManager camera(cenv);
    FakeRoiSlots slots(&camera);
    camera.SetRoiSlots(&slots);
    FrameFlag flag;
    camera.Attach(&flag, "bench");
    v.record.viewFever.strCameraID = "CA0000000001";
    v.record.env.DIGITAL1_ENABLE = 0;
    v.record.env.DIGITAL2_ENABLE = 0;
    v.record.env.PRIVATE_ENABLE = 0;
    if (!camera.Connect(nullptr, "127.0.0.1", sim.Port(), &v.record)) {
        state.SkipWithError("no connection");
        return;
    }
    STRUCT_LIVE_VIEW_ENV venv;
    venv.pPool = &v.pool;
    venv.pCamera = &camera;
    venv.pOutput = &v.output;
    venv.pRoi = &v.roi;
    venv.pConfig = program.config.get();
    CDrawEx view(venv);
    view.Create(nullptr, {0, 0, 1920, 1080}, pv::kit::kStylePopup);
    view.Init(nullptr, nullptr, &v.record, nullptr);
    view.m_nViewState = VIEW_STATE_RUNNING;
    view.m_nFeverState = FEVER_STATE_DELIVERING;
    view.m_nRealState = REAL_STATE_DELIVERING;
    view.UpdateLayout();
    CDrawExProbe probe(view);

    std::vector<double> ms;
    for (auto _ : state) {
        const auto end = Clock::now() + std::chrono::seconds(seconds);
        const STRUCT_IR_FRAME* last = nullptr;
        uint32_t lastStamp = 0;
        while (Clock::now() < end) {
            pv::kit::Application::ProcessEvents();
            // A paint per frame notification; the view asks for another
            // while frames wait, which its window would deliver.
            if (!flag.pending.exchange(false) && v.pool.GetFeverReadyCount() == 0) {
                // Yields the core while nothing waits; a frame that arrives during the sleep can
                // have about a millisecond added to its latency.
                pv::SleepMs(1);
                continue;
            }
            view.m_dwFeverFrameTick = pv::GetTickCount();
            probe.Paint();  // presents at its end
            const auto presented = Clock::now();
            const STRUCT_IR_FRAME* f = probe.CurFrame();
            // A paint that shows no new frame gives no sample. The pointer alone cannot tell,
            // since the pool reuses its buffers: the same buffer with another stamp is a new
            // frame.
            if (f == nullptr || (f == last && f->dwStamp == lastStamp))
                continue;
            last = f;
            lastStamp = f->dwStamp;
            Clock::time_point sent;
            if (scene->SentAt(f->dwStamp, &sent))
                ms.push_back(std::chrono::duration<double, std::milli>(presented - sent).count());
        }
    }
    camera.Disconnect();
    // The flag is declared after the camera and so is destroyed before it; detaching keeps the
    // camera from holding a dead observer.
    camera.Detach(&flag);
    sim.Stop();
    // The indexing below needs at least one sample.
    if (ms.empty()) {
        state.SkipWithError("no frame presented");
        return;
    }
    std::sort(ms.begin(), ms.end());
    state.counters["frames"] = static_cast<double>(ms.size());
    // Both figures are picked from the sorted samples without interpolation: with 1800 of them the
    // median is index 900 and the 99th percentile index 1782.
    state.counters["median_ms"] = ms[ms.size() / 2];
    state.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
}
// A single iteration, because the loop body itself runs for the chosen number of seconds; the
// results are in the counters.
BENCHMARK(BM_CameraToPresentLatency)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace
