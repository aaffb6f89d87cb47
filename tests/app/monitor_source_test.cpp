/*
 * Checks that CScreenMonitorSource passes on the kit's screen list with the primary first, and
 * that a CAppContext filled from it agrees.
 */
#include "app/MonitorSource.h"

#include <gtest/gtest.h>

#include "platform/kit/monitors.h"
#include "tests/platform/kit/kit_test_util.h"

TEST(ScreenMonitorSource, ListsTheScreensForTheContext) {
    const std::vector<STRUCT_MONITOR_INFO> monitors = CScreenMonitorSource().EnumMonitors();
    const std::vector<pv::kit::MonitorInfo> screens = pv::kit::EnumMonitors();
    ASSERT_EQ(monitors.size(), screens.size());
    ASSERT_FALSE(monitors.empty());
    EXPECT_TRUE(monitors[0].bPrimary);
    EXPECT_EQ(monitors[0].rcMonitor, screens[0].rect);
    EXPECT_EQ(monitors[0].hMonitor, screens[0].handle);

    // A local context keeps the shared instance's monitor list out of the comparison.
    CAppContext context;
    context.EnumMonitors(CScreenMonitorSource());
    EXPECT_EQ(context.GetMonitorCount(), screens.size());
    EXPECT_EQ(context.GetPrimaryMonitorIndex(), 0);
    EXPECT_EQ(context.GetMonitorRect(0), screens[0].rect);
}
