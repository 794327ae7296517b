#pragma once

// The test display's monitors, changed the way scripts/testenv sets them.

#include <windows.h>

#include <vector>

namespace orvalin::testing {

// Monitor rectangles in virtual-screen pixels, the primary first, at (0, 0).
using MonitorLayout = std::vector<RECT>;

// The two the test environment starts with.
extern const MonitorLayout usualMonitors;

// Wine's monitors, in its order.
MonitorLayout currentMonitors();

// Gives the display these monitors and returns once this process sees them in this
// order; false when either fails. The display puts a screen it already shows on the
// output that shows it and a new one on the first free output, and Wine orders its
// monitors by output, so the order that results depends on the layouts before.
bool setMonitorLayout(const MonitorLayout& monitors);

// The usual two monitors on the display's first two outputs, as the test environment
// starts, through the primary monitor alone, which frees every other output.
bool restoreUsualMonitors();

} // namespace orvalin::testing
