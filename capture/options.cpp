#include "capture/options.h"

#include "app/diagnostics.h"
#include "app/errors.h"

#include <stdexcept>

namespace orvalin {

Options optionsFor(const Target& target)
{
    Options options{
        .window = target.window,
        .monitor = nullptr,
        .region = target.region,
        .collectMetrics = diagnosticsEnabled,
        .traceGeometry = diagnosticsEnabled,
    };
    if (!options.window) {
        options.monitor = monitorForRegion(options.region);
        if (!options.monitor) {
            throw std::invalid_argument(regionNotOnOneMonitorText);
        }
    }
    return options;
}

HMONITOR monitorForRegion(const RECT& region)
{
    if (IsRectEmpty(&region)) {
        return nullptr;
    }
    const HMONITOR monitor = MonitorFromRect(&region, MONITOR_DEFAULTTONULL);
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!monitor || !GetMonitorInfoW(monitor, &info)) {
        return nullptr;
    }
    RECT inside;
    if (!IntersectRect(&inside, &region, &info.rcMonitor) || !EqualRect(&inside, &region)) {
        return nullptr;
    }
    return monitor;
}

} // namespace orvalin
