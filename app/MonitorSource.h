// The monitors of the window system as the application context lists them.
// Tests hand the context a source of their own instead.
#pragma once

#include <vector>

#include "core/config/AppContext.h"

class CScreenMonitorSource : public IMonitorSource {
public:
    // The screens, primary first; UI thread.
    std::vector<STRUCT_MONITOR_INFO> EnumMonitors() const override;
};
