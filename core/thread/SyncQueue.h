// Blocking first-in, first-out queue of pointers; it does not own what they
// point to. Safe for any number of threads per single operation; a take made
// of Size, WaitFront and WaitPop must be kept whole by the taking code.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <mutex>
#include <type_traits>

template <typename T>
class CSyncQueue {
    static_assert(std::is_pointer_v<T>, "CSyncQueue holds pointers");

public:
    void Push(T item) {
        {
            std::lock_guard<std::mutex> guard(m_mutex);
            m_queue.push_back(item);
        }
        m_cond.notify_one();
    }

    // Blocks while empty; returns the front element and leaves it queued.
    T WaitFront() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_queue.empty(); });
        return m_queue.front();
    }

    // Blocks while empty; removes the front element.
    void WaitPop() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_cond.wait(lock, [this] { return !m_queue.empty(); });
        m_queue.pop_front();
    }

    size_t Size() const {
        std::lock_guard<std::mutex> guard(m_mutex);
        return m_queue.size();
    }

private:
    std::deque<T> m_queue;  // guarded by m_mutex
    mutable std::mutex m_mutex;
    std::condition_variable m_cond;
};
