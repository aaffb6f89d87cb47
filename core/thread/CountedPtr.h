// The program's shared pointer. The count is a plain int: a counted pointer
// that several threads reach is copied and released only under the lock of
// the container that holds it.
#pragma once

// g++ 12 takes copies that share one count for a use after the delete of the
// last reference (-Wuse-after-free); the count never reaches 0 while shared.
#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wuse-after-free"
#endif

template <typename T>
class CCountedPtr {
public:
    CCountedPtr() = default;
    explicit CCountedPtr(T* object) : m_pCount(object ? new int(1) : nullptr), m_pObject(object) {}
    CCountedPtr(const CCountedPtr& other) : m_pCount(other.m_pCount), m_pObject(other.m_pObject) {
        if (m_pObject)
            ++*m_pCount;
    }
    CCountedPtr& operator=(const CCountedPtr& other) {
        if (this == &other)
            return *this;
        Release();
        m_pCount = other.m_pCount;
        m_pObject = other.m_pObject;
        if (m_pObject)
            ++*m_pCount;
        return *this;
    }
    ~CCountedPtr() { Release(); }

    // Drops this reference; the last one deletes the object and the count.
    void Release() {
        if (!m_pObject)
            return;
        if (--*m_pCount == 0) {
            delete m_pObject;
            delete m_pCount;
        }
        m_pObject = nullptr;
        m_pCount = nullptr;
    }

    T* operator->() const { return m_pObject; }
    T& operator*() const { return *m_pObject; }
    T* Get() const { return m_pObject; }
    bool IsNull() const { return m_pObject == nullptr; }
    explicit operator bool() const { return m_pObject != nullptr; }
    // References to the object, 0 for a null pointer.
    int UseCount() const { return m_pCount ? *m_pCount : 0; }

private:
    int* m_pCount = nullptr;
    T* m_pObject = nullptr;
};

#if defined(__GNUC__) && !defined(__clang__) && __GNUC__ >= 12
#pragma GCC diagnostic pop
#endif
