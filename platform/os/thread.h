// A thread of the system: started with a function, identified by the
// kernel's thread id, joined or detached by its owner.
#pragma once

#include <cstdint>
#include <functional>
#include <thread>

namespace pv {

// Kernel id of the calling thread.
uint32_t CurrentThreadId();

class Thread {
public:
    Thread() = default;
    ~Thread();  // detaches a thread nobody joined
    Thread(const Thread&) = delete;
    Thread& operator=(const Thread&) = delete;

    // Starts fn on a new thread and returns once its id is known; false when
    // the thread cannot be created or one is still attached to this object.
    bool Start(std::function<void()> fn);
    // Waits for the thread to return; on the thread itself it detaches instead.
    void Join();
    void Detach();
    bool Joinable() const { return m_thread.joinable(); }
    // Kernel id of the started thread, 0 before the first Start.
    uint32_t Id() const { return m_id; }

private:
    std::thread m_thread;
    uint32_t m_id = 0;
};

}  // namespace pv
