// Per-socket state of a camera link: the lock that keeps every message on a
// socket whole and alone (caller's sends, keep-alives, timer replacement) and
// the mark that the link is being closed here. Receivers and senders of any
// camlink family look a socket up here.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "camlink/irvex.h"

namespace irvex {

struct LinkState {
    std::mutex sendLock;               // held for a whole message and the timer it replaces
    std::atomic<bool> closing{false};  // set by a local close before the socket is shut
};

// The state of a socket, created on first use (a fresh one replaces any left
// from an earlier socket of the same number when `fresh` is set).
std::shared_ptr<LinkState> LinkFor(IRF_SOCKET_T sock, bool fresh = false);
// The state of a socket when it has one, else nullptr.
std::shared_ptr<LinkState> FindLink(IRF_SOCKET_T sock);
// Drops the state of a socket that is about to be closed.
void ForgetLink(IRF_SOCKET_T sock);

// Timer variable values: NULL and -1 both mean "no timer".
inline constexpr uintptr_t kNoTimerMark = ~static_cast<uintptr_t>(0);
inline IRF_TIMER_T NoTimerAfterClose() {
    return reinterpret_cast<IRF_TIMER_T>(kNoTimerMark);
}

}  // namespace irvex
