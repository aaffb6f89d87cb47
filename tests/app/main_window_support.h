// Shared by the main window's suites: a camera manager whose Connect runs a
// script, monitors of the test's choosing, and a window environment over them.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/FeverConnect.h"
#include "app/PyrovantDlg.h"
#include "core/config/AppContext.h"

namespace pv::test {

class FakeFeverCamera : public IFeverCamera {
public:
    CSubject& GetSubject() override { return m_subject; }
    void SetRoiSlots(IRoiSlots*) override {}
    bool Connect(INotifyWindow*, const std::string&, int, STRUCT_CAMERA_RECORD*) override {
        ++connects;
        return script ? script(*this) : false;
    }
    bool Disconnect() override {
        ++disconnects;
        return true;
    }
    int GetState() const override { return state; }
    unsigned GetRetryCount() const override { return retry; }
    bool IsConnected() const override { return connected; }
    int GetBBADStatus() const override { return bbStatus; }
    // As the camera manager's NotifyState: store the code, tell the observers.
    void Raise(int code) {
        state = code;
        m_subject.Notify(code, 0, 0);
    }

    std::function<bool(FakeFeverCamera&)> script;
    std::atomic<int> state{-1};
    std::atomic<unsigned> retry{0};
    std::atomic<bool> connected{false};
    std::atomic<int> bbStatus{0};
    std::atomic<int> connects{0};
    std::atomic<int> disconnects{0};

private:
    CSubject m_subject;
};

class FakeMonitors : public IMonitorSource {
public:
    std::vector<STRUCT_MONITOR_INFO> EnumMonitors() const override { return monitors; }
    std::vector<STRUCT_MONITOR_INFO> monitors;
};

inline STRUCT_MONITOR_INFO Monitor(uintptr_t handle, bool primary, pv::Rect rect) {
    STRUCT_MONITOR_INFO m;
    m.hMonitor = handle;
    m.bPrimary = primary;
    m.rcMonitor = rect;
    return m;
}

// A context of the test's own (its monitor list is built once) and a window
// environment over the fakes.
struct MainWindowFixture {
    explicit MainWindowFixture(int modelType, std::vector<STRUCT_MONITOR_INFO> monitors = {
                                                  Monitor(1, true, {0, 0, 1920, 1080})}) {
        context.LoadResourceLibrary(std::string(PYROVANT_PROGRAM_DIR) + CTextLibrary::kFileName);
        context.SetModelType(modelType);
        context.m_nFeverCamIndex = 0;
        context.m_clrDlgBack = 0x2B2B2B;
        screens.monitors = std::move(monitors);
        env.pContext = &context;
        env.pCamera = &camera;
        env.pMonitors = &screens;
        env.getMonitorSeq = [this] { return storedMonitor; };
        env.setMonitorSeq = [this](int seq) { writtenMonitor = seq; };
        env.getFeverCamera = [this](int, STRUCT_CAMERA_INFO& out) {
            out = entry;
            return true;
        };
        env.liveView.pContext = &context;
        entry.id = "CA0000000001";
        entry.ip = "127.0.0.1";
        entry.port = 1;
    }

    CAppContext context;
    FakeFeverCamera camera;
    FakeMonitors screens;
    STRUCT_MAIN_WINDOW_ENV env;
    STRUCT_CAMERA_INFO entry;
    int storedMonitor = -1;
    int writtenMonitor = -2;
};

}  // namespace pv::test
