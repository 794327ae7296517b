#include "capture/options.h"

#include "base/diagnostics.h"
#include "base/errors.h"

#include <stdexcept>

namespace orvalin {

Options optionsFor(const Target& target)
{
    Options options{
        .window = target.window,
        .monitor = nullptr,
        .region = target.region,
        .name = target.name,
        .collectMetrics = diagnosticsEnabled,
        .traceGeometry = diagnosticsEnabled,
    };
    if (!options.window) {
        options.monitor = regionMonitor(options.region);
    }
    return options;
}

HMONITOR regionMonitor(const RECT& region)
{
    const HMONITOR monitor = monitorForRegion(region);
    if (!monitor) {
        throw std::invalid_argument(regionNotOnOneMonitorText);
    }
    return monitor;
}

} // namespace orvalin
