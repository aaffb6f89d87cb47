// One output-job snapshot as a job thread takes it every repeat interval: the
// frames on show copied into the slot, the overlay (three faces with their
// labels, the blackbody area, the date) rendered, and the JPEG written.
// 640 x 480 without the visible camera, 960 x 270 with it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "camera/RoiSlots.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/config/RoiItem.h"
#include "core/config/TextLibrary.h"
#include "core/thread/Lock.h"
#include "core/thread/ThreadPoolEx.h"
#include "platform/os/module.h"
#include "view/OutputManager.h"

// After the headers above: Qt defines "slots" as a keyword.
#include <QGuiApplication>

namespace {

namespace fs = std::filesystem;

// The variable must be set before the application is built, because Qt picks its platform then;
// the last argument 0 leaves a platform chosen by the caller in force. Qt keeps references to argc
// and argv, so they are static like the object itself, and a later call gets the same application
// back.
QGuiApplication& App() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    static int argc = 1;
    static char name[] = "bench_snapshot";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return app;
}

// Slot 2 holds the blackbody area.
class BlackBodySlots : public IRoiSlots {
public:
    BlackBodySlots() {
        m_items[2].m_nIndex = 2;
        m_items[2].m_rcImage = {560, 40, 600, 80};
    }
    ILock* GetLock() override { return &m_lock; }
    int AddRoi(int, const std::string&, uint32_t, int, int, int, int, int) override { return -1; }
    // Indices other than 2 give a default item rather than null; null comes back only for an index
    // outside 0 to kRoiSlotCount - 1.
    STRUCT_ROI_ITEM* FindSlot(int slot) override {
        return slot >= 0 && slot < kRoiSlotCount ? &m_items[slot] : nullptr;
    }
    void SetRoiRect(int, int, int, int, int) override {}
    void ResetROI(int) override {}

private:
    CNullLock m_lock;
    STRUCT_ROI_ITEM m_items[kRoiSlotCount];
};

// Setup stays outside the state loop and is not timed. The inner block closes before the folder is
// removed, so the manager, pool and context are destroyed while it still exists, and the next
// argument starts with fresh ones.
void BM_Snapshot(benchmark::State& state) {
    App();
    const bool dual = state.range(0) != 0;
    // The process id keeps two runs at the same time from writing into, or removing, each other's
    // folder.
    const fs::path dir = fs::temp_directory_path() / ("bench_snapshot_" + std::to_string(getpid()));
    fs::create_directories(dir);
    pv::SetProgramFolder(dir.string() + "/");
    {
        CAppContext context;
        context.LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) + CTextLibrary::kFileName);
        context.m_bUseRealCam = dual;
        context.m_bUseBlackbody = true;
        STRUCT_CAMERA_RECORD record;
        record.env.OUTPUT_PATH = dir.string() + "/";
        record.env.ALARM_TEMP1 = 38.0f;
        record.env.ALARM_TEMP2 = 37.5f;
        record.imageConfig.ALARM = 1;
        record.viewFever.nImageWidth = 640;
        record.viewFever.nImageHeight = 480;
        record.viewReal.nImageWidth = 1920;
        record.viewReal.nImageHeight = 1080;

        CFrameBufferPool pool;
        pool.Allocate(dual);
        STRUCT_IR_FRAME* frame = pool.GetFeverWriteBuffer();
        // A smooth picture, as a paletted thermal image is.
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                frame->pPaletted[y * 640 + x] = 0xFF000000u | (uint32_t(x * 255 / 640) << 16) |
                                                (uint32_t(y * 200 / 480) << 8) | 0x30u;
        const pv::Rect boxes[] = {{60, 180, 140, 280}, {280, 190, 360, 290}, {480, 200, 560, 300}};
        // With the limits 38.0 and 37.5 set above, the three faces cover each case: 36.6 is below
        // both, 37.8 lies between them and 38.4 is above both.
        const float temps[] = {36.6f, 37.8f, 38.4f};
        frame->nTargetCount = 3;
        for (int i = 0; i < 3; ++i) {
            frame->targets[i].rcFace = boxes[i];
            frame->targets[i].fTemp = temps[i];
        }
        // The picture is complete before the frame becomes current. The loop never supplies
        // another one, so every iteration works from the same content.
        pool.SetCurrentFever(frame);
        if (dual) {
            STRUCT_REAL_BUFFER* real = pool.GetRealWriteBuffer();
            for (int y = 0; y < real->matImage.rows; ++y)
                real->matImage.row(y).setTo(
                    cv::Scalar(y * 255 / 1080, 128, 255 - y * 255 / 1080, 255));
            pool.SetCurrentReal(real);
        }

        // The manager is given pointers to these objects. They are declared before it, so reverse
        // destruction order keeps them alive until the manager is gone.
        CThreadPoolEx threads;
        CCameraManager camera;
        BlackBodySlots roiSlots;
        STRUCT_OUTPUT_MANAGER_ENV env{&pool, &threads, &camera, &context};
        COutputManager manager(env);
        manager.SetRoiSlots(&roiSlots);
        manager.SetViews(&record, nullptr, nullptr);
        STRUCT_OUTPUT_JOB* job = manager.GetFreeSlot();
        job->m_nKind = OUTPUT_FACE_DETECTION_JPEG;
        job->m_stTime = pv::GetLocalTime();
        const std::string path = (dir / "snapshot.jpg").string();
        for (auto _ : state) {
            // One job slot serves all iterations. Its path is set anew each time and names the
            // same file, so the folder does not fill up during a long run.
            manager.TakeFrames(job);
            job->m_strPath = path;
            if (!manager.ProcessJob(job)) {
                // SkipWithError does not leave the loop by itself, so the break is needed.
                state.SkipWithError("snapshot not written");
                break;
            }
        }
    }
    pv::SetProgramFolder("");
    fs::remove_all(dir);
}

BENCHMARK(BM_Snapshot)->ArgName("dual")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
