#pragma once

#include <windows.h>

namespace orvalin {

// The monitor whose full rectangle (not its work area) wholly contains the region, or
// null when the region is empty or not inside one monitor.
HMONITOR monitorForRegion(const RECT& region);

} // namespace orvalin
