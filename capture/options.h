#pragma once

#include "model/monitors.h"
#include "model/target.h"

#include <windows.h>

#include <string>

namespace orvalin {

// What a worker knows about its target; filled once at its start, then only read, but for
// a region's monitor, which the frame loop finds again after a display change.
struct Options {
    HWND window = nullptr;      // null for a region target
    HMONITOR monitor = nullptr; // for a region target, the monitor that contains it
    RECT region{};              // virtual-screen pixels; not used for a window target
    std::wstring name;          // as the targets list shows it
    bool collectMetrics = false;
    bool traceGeometry = false;
};

// Raises invalid_argument when a region target does not lie wholly on one monitor.
Options optionsFor(const Target& target);

// The one monitor that wholly contains the region; raises invalid_argument when none does.
HMONITOR regionMonitor(const RECT& region);

} // namespace orvalin
