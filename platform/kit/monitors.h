// The display monitors, as the screens of the window system report them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/os/geometry.h"

namespace pv::kit {

struct MonitorInfo {
    uintptr_t handle = 0;  // stable while the monitor stays connected
    bool primary = false;
    std::string name;       // the window system's name of the screen
    Rect rect{0, 0, 0, 0};  // in virtual-screen coordinates
    Rect work{0, 0, 0, 0};  // rect less task bars and docks
};

// Every monitor, the primary one first then in the system's order. UI thread.
std::vector<MonitorInfo> EnumMonitors();
// The monitor that holds most of the rectangle (the primary one when none does).
MonitorInfo MonitorFromRect(const Rect& rect);

}  // namespace pv::kit
