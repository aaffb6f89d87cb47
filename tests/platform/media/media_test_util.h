// Test helpers for sound: the fake audio output (plays in real time, no
// sound card) and a notify target that queues what it receives.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>

#include "platform/os/message_target.h"

namespace pv::media::test {

// Every sound of the test program plays into the fake output.
inline void UseFakeAudioSink() {
    setenv("PYROVANT_AUDIO_SINK", "fakesink", 1);
}

struct Notice {
    uint32_t message = 0;
    uintptr_t wParam = 0;
    intptr_t lParam = 0;
};

class NoticeQueue : public MessageTarget {
public:
    bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_notices.push_back({message, wParam, lParam});
        }
        m_cv.notify_all();
        return true;
    }
    // The next notice within the time-out; false when none came.
    bool Wait(Notice* out, int timeoutMs) {
        std::unique_lock<std::mutex> lock(m_lock);
        if (!m_cv.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                           [&] { return !m_notices.empty(); }))
            return false;
        *out = m_notices.front();
        m_notices.pop_front();
        return true;
    }

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::deque<Notice> m_notices;  // guarded by m_lock
};

}  // namespace pv::media::test
