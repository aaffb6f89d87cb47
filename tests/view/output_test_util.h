// Fixture of the output manager's suites: a scratch program folder with the
// snapshot folders, a camera record, a frame pool with frames on show, a
// thread pool, camera manager and application context of the test's own, a
// fixed local time, the fake audio output and a capture of the traces and
// echoed log lines.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "core/config/AppContext.h"
#include "core/config/CameraRecord.h"
#include "core/config/TextLibrary.h"
#include "core/log/LoggerEx.h"
#include "core/thread/ThreadPoolEx.h"
#include "platform/os/clock.h"
#include "platform/os/module.h"
#include "tests/platform/media/media_test_util.h"
#include "tests/support/gfx_canvas.h"
#include "tests/support/locale.h"
#include "tests/support/loopback.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"
#include "view/OutputManager.h"

namespace output_test {

namespace fs = std::filesystem;

// Thursday, 5 March 2026, 09:07:02.
inline pv::LocalTime FixedTime() {
    return pv::LocalTime{2026, 3, 4, 5, 9, 7, 2, 0};
}

// Palette colours of the test frames (BGRA in memory, 0xAARRGGBB as a word).
constexpr uint32_t kThermalGrey = 0xFF404040u;
constexpr uint32_t kVisibleGreen = 0xFF00C000u;

inline STRUCT_TARGET_INFO Face(pv::Rect box, float temp) {
    STRUCT_TARGET_INFO t;
    t.rcFace = box;
    t.fTemp = temp;
    return t;
}

class OutputFixture : public ::testing::Test {
protected:
    void SetUp() override {
        pv::media::test::UseFakeAudioSink();
        m_dir = fs::temp_directory_path() /
                ("output_test_" + std::to_string(getpid()) + "_" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(m_dir);
        fs::create_directories(m_dir);
        pv::SetProgramFolder(m_dir.string() + "/");
        m_context = std::make_unique<CAppContext>();
        ASSERT_TRUE(m_context->LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) +
                                                   CTextLibrary::kFileName));
        m_context->m_bUseRealCam = false;
        m_context->m_bUseBlackbody = false;
        pv::SetLocalTimeSource([] { return FixedTime(); });
        CLoggerEx::GetInstance().SetEcho(true);

        m_output = m_dir.string() + "/Output/";
        m_record.env.OUTPUT_PATH = m_output;
        m_record.env.strFacePath = m_output + "FaceDetection/";
        m_record.env.strAlarmPath = m_output + "Alarm/";
        fs::create_directories(m_output);
        m_record.env.ALARM_TEMP1 = 38.0f;
        m_record.env.ALARM_TEMP2 = 37.5f;
        m_record.env.ABOVE_FACE_COLOR = 0x0000FF;  // red
        m_record.imageConfig.ALARM = 1;
        m_record.viewFever.nImageWidth = 640;
        m_record.viewFever.nImageHeight = 480;
        m_record.viewReal.nImageWidth = 1920;
        m_record.viewReal.nImageHeight = 1080;
        MakeManager();
    }
    void TearDown() override {
        m_manager.reset();
        m_threads.reset();
        m_camera.reset();
        CLoggerEx::GetInstance().SetEcho(false);
        pv::SetLocalTimeSource({});
        m_context.reset();
        pv::SetProgramFolder("");
        fs::remove_all(m_dir);
    }

    // A new manager (and pools) after the context's switches changed.
    void MakeManager() {
        m_manager.reset();
        m_pool = std::make_unique<CFrameBufferPool>();
        m_pool->Allocate(m_context->m_bUseRealCam);
        m_threads = std::make_unique<CThreadPoolEx>();
        m_camera = std::make_unique<CCameraManager>();
        STRUCT_OUTPUT_MANAGER_ENV env;
        env.pPool = m_pool.get();
        env.pThreadPool = m_threads.get();
        env.pCameraManager = m_camera.get();
        env.pAppContext = m_context.get();
        m_manager = std::make_unique<COutputManager>(env);
    }

    // Publishes a grey thermal frame with the faces (and a green visible frame
    // when the visible camera is used).
    void ShowFrame(const std::vector<STRUCT_TARGET_INFO>& faces) {
        STRUCT_IR_FRAME* f = m_pool->GetFeverWriteBuffer();
        ASSERT_NE(f, nullptr);
        std::fill(f->pPaletted, f->pPaletted + kIrFrameElements, kThermalGrey);
        f->bIsotherm = 0;
        f->nTargetCount = static_cast<int>(faces.size());
        for (size_t i = 0; i < faces.size(); ++i)
            f->targets[i] = faces[i];
        m_pool->SetCurrentFever(f);
        if (m_context->m_bUseRealCam) {
            STRUCT_REAL_BUFFER* b = m_pool->GetRealWriteBuffer();
            ASSERT_NE(b, nullptr);
            b->matImage.setTo(cv::Scalar(0x00, 0xC0, 0x00, 0xFF));
            m_pool->SetCurrentReal(b);
        }
    }

    // The files of a folder, sorted.
    static std::vector<std::string> Files(const std::string& folder) {
        std::vector<std::string> names;
        std::error_code ec;
        for (const auto& e : fs::directory_iterator(folder, ec))
            if (e.is_regular_file())
                names.push_back(e.path().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // Renders and writes one snapshot of the kind in a free slot on this thread.
    STRUCT_OUTPUT_JOB* Snapshot(int kind, bool* saved = nullptr) {
        STRUCT_OUTPUT_JOB* job = m_manager->GetFreeSlot();
        EXPECT_NE(job, nullptr);
        job->m_nKind = kind;
        job->m_strOutputPath = m_record.env.OUTPUT_PATH;
        job->m_strFacePath = m_record.env.strFacePath;
        job->m_strAlarmPath = m_record.env.strAlarmPath;
        job->m_stTime = FixedTime();
        job->m_strPath = m_manager->MakeFileName(job);
        m_manager->TakeFrames(job);
        const bool ok = m_manager->ProcessJob(job);
        if (saved != nullptr)
            *saved = ok;
        return job;
    }

    fs::path m_dir;
    std::string m_output;
    std::unique_ptr<CAppContext> m_context;
    STRUCT_CAMERA_RECORD m_record;
    std::unique_ptr<CFrameBufferPool> m_pool;
    std::unique_ptr<CThreadPoolEx> m_threads;
    std::unique_ptr<CCameraManager> m_camera;
    std::unique_ptr<COutputManager> m_manager;
    pv::test::TraceCapture m_trace;
};

}  // namespace output_test
