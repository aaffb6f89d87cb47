// A message target that records what is posted to it (from any thread), in
// place of a window.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/os/message_target.h"

namespace pv::test {

class RecordingMessageTarget : public pv::MessageTarget {
public:
    struct Message {
        uint32_t message;
        uintptr_t wParam;
        intptr_t lParam;
    };

    bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) override {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.push_back({message, wParam, lParam});
        return true;
    }
    std::vector<Message> Messages() const {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_messages;
    }
    void Clear() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_messages.clear();
    }

private:
    mutable std::mutex m_lock;
    std::vector<Message> m_messages;  // guarded by m_lock
};

}  // namespace pv::test
