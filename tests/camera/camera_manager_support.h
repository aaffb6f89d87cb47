// Fixtures of the camera manager's tests: a program folder of their own, the
// trace and log lines as they appear, and an observer that records every
// notification.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/CameraManager.h"
#include "camera/FrameBufferPool.h"
#include "core/config/AppContext.h"
#include "core/config/ConfigIni.h"
#include "core/log/LoggerEx.h"
#include "platform/os/debug.h"
#include "platform/os/module.h"
#include "sim/camsim.h"
#include "tests/camera/camera_manager_probe.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace cmtest {

constexpr int kWaitMs = 5000;
// Model types of the application context.
constexpr int kModelPlain = 0;
constexpr int kModelBlackbody = 1;
constexpr int kModelRealCam = 2;

// The log's lines reach the debugger output while it lives.
class LogEcho {
public:
    LogEcho() { CLoggerEx::GetInstance().SetEcho(true); }
    ~LogEcho() { CLoggerEx::GetInstance().SetEcho(false); }
    LogEcho(const LogEcho&) = delete;
    LogEcho& operator=(const LogEcho&) = delete;
};

// Records the notifications; `onFrame` runs on the processing thread for
// each processed frame.
class RecordingObserver : public IObserver {
public:
    void Update(CSubject*, int code, uintptr_t wParam, intptr_t) override {
        std::function<void(const STRUCT_IR_FRAME*)> onFrame;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_codes.push_back(code);
            if (code == CAMERA_NOTIFY_FRAME)
                ++m_nFrames;
            onFrame = m_onFrame;
        }
        m_changed.notify_all();
        if (code == CAMERA_NOTIFY_FRAME && onFrame)
            onFrame(reinterpret_cast<const STRUCT_IR_FRAME*>(wParam));
    }

    void SetOnFrame(std::function<void(const STRUCT_IR_FRAME*)> f) {
        std::lock_guard<std::mutex> guard(m_lock);
        m_onFrame = std::move(f);
    }
    // The codes other than the frame notifications, in order.
    std::vector<int> States() const {
        std::lock_guard<std::mutex> guard(m_lock);
        std::vector<int> out;
        for (int c : m_codes) {
            if (c != CAMERA_NOTIFY_FRAME && c != CAMERA_NOTIFY_NO_FRAME)
                out.push_back(c);
        }
        return out;
    }
    int Frames() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_nFrames;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes.clear();
        m_nFrames = 0;
    }
    bool WaitForCode(int code, int timeoutMs = kWaitMs) const {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] {
            return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
        });
    }
    bool WaitForFrames(int count, int timeoutMs = kWaitMs) const {
        std::unique_lock<std::mutex> lock(m_lock);
        return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                  [&] { return m_nFrames >= count; });
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_changed;
    std::vector<int> m_codes;
    int m_nFrames = 0;
    std::function<void(const STRUCT_IR_FRAME*)> m_onFrame;
};

// A program folder of the test's own (Config.ini, Log/), made current for
// ProgramFolder() before any singleton reads it.
class ProgramFolderFixture : public ::testing::Test {
protected:
    static std::filesystem::path Folder() {
        static const std::filesystem::path dir = [] {
            auto d = std::filesystem::temp_directory_path() /
                     ("camera_manager_test_" + std::to_string(getpid()));
            std::filesystem::remove_all(d);
            std::filesystem::create_directories(d / "Log");
            pv::SetProgramFolder(d.string());
            CLoggerEx::GetInstance().SetLogFolder((d / "Log").string() + "/");
            CLoggerEx::GetInstance().StartThread();
            // Built before the handler is registered, so it outlives it.
            static const std::string s_remove = d.string();
            std::atexit([] {
                std::error_code ignored;
                std::filesystem::remove_all(s_remove, ignored);
            });
            return d;
        }();
        return dir;
    }

    void SetUp() override {
        Folder();
        m_config = std::make_unique<CConfigIni>((Folder() / "Config.ini").string());
    }

    std::unique_ptr<CConfigIni> m_config;
};

// The record of a camera as the main window hands it over: Celsius, no
// digital outputs, no smoothing unless a test asks for it.
inline void PrepareRecord(STRUCT_CAMERA_RECORD& record) {
    record.viewFever.strCameraID = "CA0000000001";
    record.viewFever.strCameraAddress = "127.0.0.1";
    record.env.DIGITAL1_ENABLE = 0;
    record.env.DIGITAL2_ENABLE = 0;
    record.env.PRIVATE_ENABLE = 0;
    record.imageConfig.USE_QDX = 0;
}

// A camera manager over a pool and stand-in ROI slots of its own, with a
// recording observer, and the simulated camera it connects to.
class CameraFixture : public ProgramFolderFixture {
protected:
    void SetUp() override {
        ProgramFolderFixture::SetUp();
        CAppContext::GetInstance().SetModelType(kModelPlain);
        m_pool.Allocate(false);
        MakeManager();
        PrepareRecord(m_record);
    }
    void TearDown() override {
        DropManager();
        if (m_sim)
            m_sim->Stop();
        IrvexSetKeepAlivePeriod(0);
    }

    // A manager with this detector and clock (empty: the program's).
    void MakeManager(CDetectFace* detector = nullptr, std::function<uint32_t()> tick = nullptr) {
        DropManager();
        STRUCT_CAMERA_MANAGER_ENV env;
        env.pConfig = m_config.get();
        env.pPool = &m_pool;
        env.pDetectFace = detector;
        env.tickSource = std::move(tick);
        m_manager = std::make_unique<CCameraManager>(env);
        m_slots.SetManager(m_manager.get());
        m_manager->SetRoiSlots(&m_slots);
        m_manager->Attach(&m_observer, "test");
    }
    void DropManager() {
        if (!m_manager)
            return;
        m_manager->Disconnect();
        m_manager->Detach(&m_observer);
        m_manager.reset();
    }

    void StartCamera(camsim::Settings settings = {}) {
        m_sim = std::make_unique<camsim::CameraSimulator>(std::move(settings));
        ASSERT_TRUE(m_sim->Start(0)) << m_sim->Error();
    }
    bool Connect() { return m_manager->Connect(nullptr, "127.0.0.1", m_sim->Port(), &m_record); }
    bool WaitForNoConnection() {
        return pv::test::WaitUntil([this] { return m_sim->OpenConnections() == 0; }, kWaitMs);
    }

    // Every line of the debugger output, the log's lines included.
    pv::test::TraceCapture m_lines;
    LogEcho m_echo;
    CFrameBufferPool m_pool;
    FakeRoiSlots m_slots;
    RecordingObserver m_observer;
    STRUCT_CAMERA_RECORD m_record;
    std::unique_ptr<camsim::CameraSimulator> m_sim;
    std::unique_ptr<CCameraManager> m_manager;
};

constexpr int kStepWidth = 640, kStepHeight = 480;

// Single steps of a manager without a camera, on a frame of its own, with
// a clock the test moves.
class StepFixture : public CameraFixture {
protected:
    void SetUp() override {
        CameraFixture::SetUp();
        MakeManager(nullptr, [this] { return m_now; });
        m_offline = std::make_unique<OfflinePipeline>(*m_manager, m_record);
    }
    void TearDown() override {
        m_offline.reset();
        CameraFixture::TearDown();
    }
    STRUCT_IR_FRAME& Frame() { return m_offline->Frame(); }
    CCameraManagerProbe& Probe() { return m_offline->probe; }
    void Fill(float value) {
        std::fill(Frame().pMeasuredTemp, Frame().pMeasuredTemp + kStepWidth * kStepHeight, value);
        std::copy(Frame().pMeasuredTemp, Frame().pMeasuredTemp + kStepWidth * kStepHeight,
                  Frame().pDisplayTemp);
    }
    // The detector's targets of this frame, in the manager and in the frame;
    // temperatures 36, 37, ... unless given.
    void SetTargets(std::initializer_list<pv::Rect> faces,
                    std::initializer_list<float> temps = {}) {
        int n = 0;
        for (const pv::Rect& r : faces) {
            Probe().Targets()[n].rcFace = r;
            Probe().Targets()[n].fTemp = static_cast<size_t>(n) < temps.size()
                                             ? temps.begin()[n]
                                             : 36.0f + static_cast<float>(n);
            Frame().targets[n] = Probe().Targets()[n];
            ++n;
        }
        Probe().TargetCount() = n;
        Frame().nTargetCount = n;
    }

    uint32_t m_now = 5000;
    std::unique_ptr<OfflinePipeline> m_offline;
};

}  // namespace cmtest
