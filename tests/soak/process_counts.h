#pragma once

// What one process holds, read from outside it: handles (from the system's handle table,
// since Wine's per-process counters give 0), threads, top-level windows, overlay windows
// and resident memory.

#include <windows.h>

#include <cstddef>

namespace orvalin::soak {

struct ProcessCounts {
    size_t handles = 0;
    size_t threads = 0;
    size_t topLevelWindows = 0;
    size_t overlays = 0;        // overlay windows, shown or not
    size_t visibleOverlays = 0;
    size_t residentKb = 0;
};

ProcessCounts countProcess(HANDLE process, DWORD processId);

} // namespace orvalin::soak
