// Values shared by threads without a lock: single aligned 32-bit fields and
// rectangles of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "platform/os/geometry.h"

// One setting that the camera threads read while the UI thread writes it (or
// the reverse): a single aligned 32-bit value read and written without a data
// race. A reader may see the old or the new value, nothing in between.
template <typename T>
class AtomicField {
    static_assert(sizeof(T) == 4, "a shared field is one 32-bit value");

public:
    AtomicField(T value = T{}) : m_value(value) {}
    AtomicField(const AtomicField& other) : m_value(other.Get()) {}
    AtomicField& operator=(const AtomicField& other) {
        Set(other.Get());
        return *this;
    }
    AtomicField& operator=(T value) {
        Set(value);
        return *this;
    }
    operator T() const { return Get(); }
    T Get() const { return m_value.load(std::memory_order_relaxed); }
    void Set(T value) { m_value.store(value, std::memory_order_relaxed); }

private:
    std::atomic<T> m_value;
};

using SharedInt = AtomicField<int32_t>;
using SharedUInt = AtomicField<uint32_t>;
using SharedFloat = AtomicField<float>;
using SharedColor = AtomicField<uint32_t>;  // 0x00BBGGRR

// A rectangle of four shared fields: a reader on another thread may mix old
// and new sides for one frame, but never sees a torn value.
struct SharedRect {
    SharedInt left;
    SharedInt top;
    SharedInt right;
    SharedInt bottom;

    SharedRect() = default;
    SharedRect(const pv::Rect& r) : left(r.left), top(r.top), right(r.right), bottom(r.bottom) {}
    SharedRect& operator=(const pv::Rect& r) {
        left = r.left;
        top = r.top;
        right = r.right;
        bottom = r.bottom;
        return *this;
    }
    operator pv::Rect() const { return {left, top, right, bottom}; }
};
