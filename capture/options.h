#pragma once

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

// What a worker knows about its target; filled once at its start, then only read.
struct Options {
    HWND window = nullptr;      // null for a region target
    HMONITOR monitor = nullptr; // for a region target, the monitor that contains it
    RECT region{};              // virtual-screen pixels; not used for a window target
    bool collectMetrics = false;
    bool traceGeometry = false;
};

// Raises invalid_argument when a region target does not lie wholly on one monitor.
Options optionsFor(const Target& target);

// The monitor whose full rectangle (taskbar included) wholly contains the region, or null.
HMONITOR monitorForRegion(const RECT& region);

} // namespace orvalin
