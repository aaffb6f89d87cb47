// Subject and observer: a subject calls Update on every attached observer,
// in attachment order, on the notifying thread, holding its lock for the pass.
#pragma once

#include <cstdint>
#include <list>
#include <string>

#include "core/thread/Section.h"

class CSubject;

class IObserver {
public:
    virtual ~IObserver() = default;
    // Runs on the notifying thread under the subject's lock; it may attach or
    // detach on the same subject, but must not wait for a thread that does.
    virtual void Update(CSubject* subject, int code, uintptr_t wParam, intptr_t lParam) = 0;

    std::string m_strObserverName;  // set by Attach, for identification only
};

class CSubject {
public:
    CSubject() = default;
    virtual ~CSubject() = default;
    CSubject(const CSubject&) = delete;
    CSubject& operator=(const CSubject&) = delete;

    // Appends the observer; attaching twice makes it hear everything twice.
    virtual void Attach(IObserver* observer, const std::string& name);
    // Removes every entry of the observer.
    virtual void Detach(IObserver* observer);
    // Calls Update(this, code, wParam, lParam) on every observer. An observer
    // detached during the pass is not called any more; one attached during it
    // first hears the next notification.
    virtual void Notify(int code, uintptr_t wParam, intptr_t lParam);

private:
    CSection m_lock;
    std::list<IObserver*> m_lstObservers;  // guarded by m_lock; not owned
};
