// Shared by the main window's suites: monitors of the test's choosing and a
// window environment over them and a fake camera manager.
#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/PyrovantDlg.h"
#include "core/config/AppContext.h"
#include "tests/app/fake_fever_camera.h"

namespace pv::test {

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
