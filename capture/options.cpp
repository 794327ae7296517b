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
        .name = target.name,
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

} // namespace orvalin
