// A camera manager for the main window's suites: Connect runs the test's
// script, which raises codes and moves the state and retry count as the
// real one does.
#pragma once

#include <atomic>
#include <functional>
#include <string>

#include "app/FeverConnect.h"

namespace pv::test {

class FakeFeverCamera : public IFeverCamera {
public:
    CSubject& GetSubject() override { return m_subject; }
    void SetRoiSlots(IRoiSlots*) override {}
    bool Connect(INotifyWindow*, const std::string& address, int port,
                 STRUCT_CAMERA_RECORD*) override {
        ++connects;
        lastAddress = address;
        lastPort = port;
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
    bool SetChangePalette(int palette) override {
        lastPalette = palette;
        return connected;
    }
    STRUCT_TEMP_RANGE GetCurrentTempRange() const override { return range; }
    void RestartBlackBodySearch() override {
        ++restarts;
        bbStatus = BBAD_DETECTING;
    }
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
    int lastPalette = -1;
    int restarts = 0;
    STRUCT_TEMP_RANGE range{-20.0f, 120.0f, 0, 0};
    std::string lastAddress;  // the Connect thread's
    int lastPort = 0;

private:
    CSubject m_subject;
};

}  // namespace pv::test
