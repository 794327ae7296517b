#pragma once

// What the capture tests share: the stand-ins in force, the stand-in clock, and
// windows that have finished painting.

#include <windows.h>

#include <cstdint>

namespace orvalin::testing {

// The stand-ins are in force for the life of this object; then every fault is
// cleared and the system table is back.
class StandInsInstalled {
public:
    StandInsInstalled();
    ~StandInsInstalled();
    StandInsInstalled(const StandInsInstalled&) = delete;
    StandInsInstalled& operator=(const StandInsInstalled&) = delete;
};

// Returns once the capture stand-ins have looked at their content `count` more times.
void waitForVerticalBlanks(int count);

// The client area's origin inside the window rectangle.
POINT clientOffset(HWND window);

// Waits until the window DC shows the helper window's pattern with this seed.
bool waitUntilPainted(HWND window, uint32_t seed);

} // namespace orvalin::testing
