// Shared by the discovery tests: a recorder of UM_CAMERA_FOUND, a capture of
// the debugger output, polling with a deadline, and the comparison of a
// discovered camera with what the simulated camera announced.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "camera/ServiceDNSMan.h"
#include "core/config/Messages.h"
#include "platform/os/debug.h"
#include "sim/announce.h"
#include "tests/support/trace_capture.h"
#include "tests/support/wait.h"

namespace dnssd_test {

using pv::test::WaitUntil;

// Notifications may arrive on the discovery worker while the test thread reads, so every access
// takes m_lock. Update adds one element to each of the five vectors under a single lock, so index
// i means the same notification in every accessor.
class FoundRecorder : public IObserver {
public:
    void Update(CSubject*, int code, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_codes.push_back(code);
        m_lParams.push_back(lParam);
        // wParam must hold the address of a live record, since it is dereferenced unchecked. The
        // record is copied during the call because the list may drop it later; the address is kept
        // to compare identity.
        const auto* record = reinterpret_cast<const STRUCT_CAMERA_INFO*>(wParam);
        m_pointers.push_back(record);
        m_copies.push_back(*record);
        m_threads.push_back(std::this_thread::get_id());
    }
    size_t Count() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_copies.size();
    }
    bool WaitFor(size_t count, int timeoutMs = 5000) const {
        // Count locks for each poll, so this must not hold m_lock itself: std::mutex is not
        // recursive. It succeeds on count or more, so a test for an exact number also checks
        // Count.
        return WaitUntil([&] { return Count() >= count; }, timeoutMs);
    }
    STRUCT_CAMERA_INFO Copy(size_t i) const {
        std::lock_guard<std::mutex> guard(m_lock);
        // at() throws std::out_of_range for a notification that has not arrived, so a test that
        // forgot to wait fails instead of reading past the end.
        return m_copies.at(i);
    }
    // Meant for comparing addresses. The record may be gone once discovery stops; Copy stays
    // usable.
    const STRUCT_CAMERA_INFO* Pointer(size_t i) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_pointers.at(i);
    }
    int Code(size_t i) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_codes.at(i);
    }
    intptr_t LParam(size_t i) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lParams.at(i);
    }
    std::thread::id Thread(size_t i) const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_threads.at(i);
    }

private:
    mutable std::mutex m_lock;
    std::vector<int> m_codes;
    std::vector<intptr_t> m_lParams;
    std::vector<const STRUCT_CAMERA_INFO*> m_pointers;
    std::vector<STRUCT_CAMERA_INFO> m_copies;
    std::vector<std::thread::id> m_threads;
};

// The debugger output, with a wait for one line.
class TraceCapture : public pv::test::TraceCapture {
public:
    bool WaitFor(const std::string& line, int timeoutMs = 5000) const {
        return WaitUntil([&] { return Has(line); }, timeoutMs);
    }
};

// Every TXT value of the announcement arrived in the record.
inline void ExpectAnnounced(const STRUCT_CAMERA_INFO& c, const camsim::Announcement& a) {
    // No TXT key fills id or reserved, so both must stay empty.
    EXPECT_EQ(c.id, "");
    EXPECT_EQ(c.model, a.model);
    EXPECT_EQ(c.name, a.name);
    EXPECT_EQ(c.oem, a.oem);
    EXPECT_EQ(c.type, a.type);
    EXPECT_EQ(c.rtemp, a.rtemp);
    EXPECT_EQ(c.stemp, a.stemp);
    EXPECT_EQ(c.ctemp, a.ctemp);
    EXPECT_EQ(c.dhcp, a.dhcp);
    EXPECT_EQ(c.ip, a.ip);
    EXPECT_EQ(c.port, a.port);
    EXPECT_EQ(c.netmask, a.netmask);
    EXPECT_EQ(c.gw, a.gw);
    EXPECT_EQ(c.mac, a.mac);
    EXPECT_EQ(c.fwver, a.fwver);
    EXPECT_EQ(c.build_date, a.build_date);
    EXPECT_EQ(c.build_time, a.build_time);
    EXPECT_EQ(c.fpgaver, a.fpgaver);
    EXPECT_EQ(c.sn, a.sn);
    EXPECT_EQ(c.reserved, "");
}

}  // namespace dnssd_test
