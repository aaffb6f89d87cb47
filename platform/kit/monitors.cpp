/*
 * Reads Qt's screen list into monitor records and finds the one a rectangle overlaps most. Nothing
 * is kept between calls, and MonitorFromRect relies on EnumMonitors putting the primary screen in
 * front.
 */
#include "platform/kit/monitors.h"

#include <QGuiApplication>
#include <QScreen>

#include "platform/kit/application.h"

namespace pv::kit {

namespace {
Rect ToRect(const QRect& r) {
    // Right and bottom are exclusive here, while QRect::right() is the last pixel inside: a screen
    // 1920 wide at 0 gives 1920, not 1919.
    return Rect{r.left(), r.top(), r.left() + r.width(), r.top() + r.height()};
}
}  // namespace

std::vector<MonitorInfo> EnumMonitors() {
    std::vector<MonitorInfo> out;
    if (!CheckUiThread("EnumMonitors"))
        return out;
    const QScreen* primary = QGuiApplication::primaryScreen();
    for (const QScreen* screen : QGuiApplication::screens()) {
        MonitorInfo m;
        m.handle = reinterpret_cast<uintptr_t>(screen);
        m.primary = screen == primary;
        m.name = screen->name().toStdString();
        m.rect = ToRect(screen->geometry());
        m.work = ToRect(screen->availableGeometry());
        if (m.primary)
            out.insert(out.begin(), m);
        else
            out.push_back(m);
    }
    return out;
}

MonitorInfo MonitorFromRect(const Rect& rect) {
    const std::vector<MonitorInfo> monitors = EnumMonitors();
    MonitorInfo best;
    int64_t bestArea = 0;
    for (const MonitorInfo& m : monitors) {
        Rect overlap{};
        if (IntersectRect(overlap, m.rect, rect)) {
            const int64_t area = static_cast<int64_t>(overlap.Width()) * overlap.Height();
            // A tie keeps the earlier monitor, so the primary one wins it.
            if (area > bestArea) {
                bestArea = area;
                best = m;
            }
        }
    }
    if (bestArea == 0 && !monitors.empty())
        best = monitors.front();
    return best;
}

}  // namespace pv::kit
