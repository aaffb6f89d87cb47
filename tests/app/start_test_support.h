// Shared by the start-up suites: a driver that acts on a running modal
// dialog step by step from the event loop, scripted message-box answers, a
// device list of the test's own, and the DNS-SD double's control functions.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/MessageBox.h"
#include "platform/devices/video_devices.h"
#include "platform/kit/window.h"
#include "platform/os/module.h"
#include "tests/camera/dnssd_double/dnssd_double.h"

namespace start_test {

// Runs its steps one after the other from a 10 ms timer: a step returns
// true once it is done. After timeoutMs the dialog is ended with -2.
class Driver : public pv::kit::Window {
public:
    std::deque<std::function<bool()>> steps;
    std::function<void()> onTimeout;
    explicit Driver(int timeoutMs = 20000) : m_ticks(timeoutMs / 10) {
        Create(nullptr, {0, 0, 1, 1}, pv::kit::kStylePopup);
        SetTimer(1, 10);
    }

protected:
    void OnTimer(uint32_t) override {
        if (--m_ticks == 0 && onTimeout) {
            ADD_FAILURE() << "the dialog did not end; " << steps.size() << " steps left";
            onTimeout();
            return;
        }
        if (!steps.empty() && steps.front()())
            steps.pop_front();
    }

private:
    int m_ticks;
};

// Message boxes answered from a script (IDYES once it runs out); every box is recorded.
struct Boxes {
    std::deque<int> answers;
    std::vector<std::string> texts;
    std::vector<uint32_t> styles;
    Boxes() {
        SetMessageBoxSeam(
            [this](pv::kit::Window*, const std::string& text, const std::string&, uint32_t style) {
                texts.push_back(text);
                styles.push_back(style);
                if (answers.empty())
                    return style == MB_YESNO ? IDYES : IDOK;
                const int a = answers.front();
                answers.pop_front();
                return a;
            });
    }
    ~Boxes() { SetMessageBoxSeam(nullptr); }
};

class FakeDevices : public pv::devices::IVideoDevices {
public:
    explicit FakeDevices(std::vector<std::string> names) {
        for (size_t i = 0; i < names.size(); ++i) {
            pv::devices::VideoDevice d;
            d.index = static_cast<int>(i);
            d.name = names[i];
            d.path = "usb-" + std::to_string(i);
            m_devices.push_back(d);
        }
    }
    std::vector<pv::devices::VideoDevice> List() const override { return m_devices; }
    std::unique_ptr<pv::devices::VideoCapture> Open(int) const override { return nullptr; }

private:
    std::vector<pv::devices::VideoDevice> m_devices;
};

#ifdef DNSSD_DOUBLE
// The DNS-SD double, bound through the path discovery loads.
class DnssdDouble {
public:
    DnssdDouble() : m_library(DNSSD_DOUBLE) {
        m_reset = reinterpret_cast<DnssdDoubleResetFn>(m_library.Symbol("DnssdDoubleReset"));
        m_browse =
            reinterpret_cast<DnssdDoubleBrowseEventFn>(m_library.Symbol("DnssdDoubleBrowseEvent"));
        m_answer = reinterpret_cast<DnssdDoubleResolveAnswerFn>(
            m_library.Symbol("DnssdDoubleResolveAnswer"));
        if (m_reset)
            m_reset();
    }
    bool Ready() const { return m_reset && m_browse && m_answer; }
    // A service named name that resolves to the TXT record.
    void Announce(const std::string& name, const std::vector<uint8_t>& txt) {
        const std::string full = name + "._vyr-cam._tcp.local.";
        m_answer(name.c_str(), 0, full.c_str(), txt.data(), static_cast<uint16_t>(txt.size()));
        m_browse(name.c_str(), 1, 0x2 /* kDNSServiceFlagsAdd */, 0);
    }
    static const char* Path() { return DNSSD_DOUBLE; }

private:
    pv::DynamicLibrary m_library;
    DnssdDoubleResetFn m_reset = nullptr;
    DnssdDoubleBrowseEventFn m_browse = nullptr;
    DnssdDoubleResolveAnswerFn m_answer = nullptr;
};
#endif

}  // namespace start_test
