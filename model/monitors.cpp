#include "model/monitors.h"

namespace orvalin {

HMONITOR monitorForRegion(const RECT& region)
{
    if (IsRectEmpty(&region)) {
        return nullptr;
    }
    const HMONITOR monitor = MonitorFromRect(&region, MONITOR_DEFAULTTONULL);
    if (!monitor) {
        return nullptr;
    }
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        return nullptr;
    }
    RECT inside{};
    if (!IntersectRect(&inside, &region, &info.rcMonitor) || !EqualRect(&inside, &region)) {
        return nullptr;
    }
    return monitor;
}

} // namespace orvalin
