// The lock of every shared object of the program. Recursive: the thread that
// holds it may enter it again (observers attach from inside a notification).
#pragma once

#include "core/thread/Lock.h"
#include "platform/os/lock.h"

class CSection : public ILock {
public:
    CSection() = default;
    void Lock(int) override { Enter(); }
    void Enter() override { m_lock.Lock(); }
    void Leave() override { m_lock.Unlock(); }

private:
    pv::RecursiveLock m_lock;
};
