// A receiver of posted messages: code below the window layer (the application
// context, camera observers) reaches a window through this without knowing
// the window kit. The kit's windows implement it; tests record what arrives.
#pragma once

#include <cstdint>

namespace pv {

// First number of the program's private messages (the value of WM_USER).
constexpr uint32_t kUserMessage = 0x0400;

class MessageTarget {
public:
    virtual ~MessageTarget() = default;
    // Queues the message for the target's own thread and returns at once; any
    // thread may call it. False when the message could not be queued.
    virtual bool PostMessage(uint32_t message, uintptr_t wParam, intptr_t lParam) = 0;
};

}  // namespace pv
