#pragma once

// A region target through display changes: the monitor that holds its region is found
// again from the region's rectangle, and another monitor is captured anew.

#include "capture/device.h"
#include "capture/options.h"
#include "capture/session.h"

#include <optional>

namespace orvalin {

enum class RegionFollow {
    kept,     // the same monitor and capture
    ended,    // the item closed while its monitor still holds the region
    replaced, // the capture is now of another monitor
};

// Looks again when the display changed, when the capture's item closed (its monitor may
// have left the desktop) or when the monitor handle names no monitor any more. Raises
// invalid_argument when no single monitor holds the region now.
RegionFollow followRegionMonitor(Options& options, std::optional<LiveCapture>& capture, const Device& device,
                                 bool displayChanged);

} // namespace orvalin
