#include "core/thread/Subject.h"

#include <algorithm>
#include <vector>

void CSubject::Attach(IObserver* observer, const std::string& name) {
    CLockGuard guard(&m_lock);
    observer->m_strObserverName = name;
    m_lstObservers.push_back(observer);
}

void CSubject::Detach(IObserver* observer) {
    CLockGuard guard(&m_lock);
    m_lstObservers.remove(observer);
}

void CSubject::Notify(int code, uintptr_t wParam, intptr_t lParam) {
    CLockGuard guard(&m_lock);
    if (m_lstObservers.empty())
        return;
    // An Update may attach or detach on this thread (the lock is recursive),
    // so walk a copy and skip entries detached meanwhile.
    const std::vector<IObserver*> pass(m_lstObservers.begin(), m_lstObservers.end());
    for (IObserver* observer : pass) {
        if (std::find(m_lstObservers.begin(), m_lstObservers.end(), observer) ==
            m_lstObservers.end()) {
            continue;
        }
        observer->Update(this, code, wParam, lParam);
    }
}
