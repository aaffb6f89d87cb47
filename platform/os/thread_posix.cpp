/*
 * Wraps std::thread so that the kernel id is known as soon as Start returns. The new thread passes
 * its id back through a shared handshake, then runs the function.
 */
#include "platform/os/thread.h"

#include <unistd.h>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>

namespace pv {

uint32_t CurrentThreadId() {
    return static_cast<uint32_t>(gettid());
}

// Destroying a joinable std::thread would end the program, so it is detached.
Thread::~Thread() {
    if (m_thread.joinable())
        m_thread.detach();
}

bool Thread::Start(std::function<void()> fn) {
    if (m_thread.joinable())
        return false;
    // The new thread publishes its id before it runs fn.
    struct Handshake {
        std::mutex lock;
        std::condition_variable cond;
        uint32_t id = 0;
    };
    // Shared ownership matters: the new thread may still be inside notify_one when Start returns.
    auto hs = std::make_shared<Handshake>();
    try {
        m_thread = std::thread([hs, fn = std::move(fn)] {
            {
                std::lock_guard<std::mutex> guard(hs->lock);
                hs->id = CurrentThreadId();
            }
            hs->cond.notify_one();
            fn();
        });
    } catch (const std::system_error&) {
        return false;
    }
    std::unique_lock<std::mutex> lock(hs->lock);
    // The predicate covers an id published before the wait begins.
    hs->cond.wait(lock, [&] { return hs->id != 0; });
    m_id = hs->id;
    return true;
}

void Thread::Join() {
    if (!m_thread.joinable())
        return;
    // A thread waiting for itself would never finish.
    if (m_thread.get_id() == std::this_thread::get_id()) {
        m_thread.detach();
        return;
    }
    m_thread.join();
}

void Thread::Detach() {
    if (m_thread.joinable())
        m_thread.detach();
}

}  // namespace pv
