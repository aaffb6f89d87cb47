/*
 * Copies handle, primary flag and rectangle of each screen into the context's own record type, in
 * the order the platform lists them.
 */
#include "app/MonitorSource.h"

#include "platform/kit/monitors.h"

std::vector<STRUCT_MONITOR_INFO> CScreenMonitorSource::EnumMonitors() const {
    std::vector<STRUCT_MONITOR_INFO> out;
    for (const pv::kit::MonitorInfo& m : pv::kit::EnumMonitors()) {
        STRUCT_MONITOR_INFO info;
        info.hMonitor = m.handle;
        info.bPrimary = m.primary;
        info.rcMonitor = m.rect;
        out.push_back(info);
    }
    return out;
}
