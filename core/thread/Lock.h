// The lock interface of the program, its do-nothing lock and the scoped guard
// that every "under the lock" of the core services means.
#pragma once

#include "core/thread/UnCopyable.h"

class ILock : public CUnCopyable {
public:
    virtual ~ILock() = default;
    // Same as Enter; the argument is ignored.
    virtual void Lock(int) = 0;
    virtual void Enter() = 0;
    virtual void Leave() = 0;
};

// A lock that locks nothing, for objects used by one thread only.
class CNullLock : public ILock {
public:
    void Lock(int) override {}
    void Enter() override {}
    void Leave() override {}
};

// Enters the lock for the lifetime of the guard.
class CLockGuard {
public:
    explicit CLockGuard(ILock* lock) : m_pLock(lock) { m_pLock->Enter(); }
    ~CLockGuard() { m_pLock->Leave(); }
    CLockGuard(const CLockGuard&) = delete;
    CLockGuard& operator=(const CLockGuard&) = delete;

private:
    ILock* m_pLock;
};
