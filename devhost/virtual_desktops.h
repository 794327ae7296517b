#pragma once

// The shell's virtual desktops as the stand-ins keep them, for this process: two
// desktops, the first current at the start. A top-level window is on the desktop that
// was current when it was made until the shell (a test, as the user in Task View) or
// its own process moves it. A window on another desktop than the current one reads
// cloaked and is kept off the test display.

#include <windows.h>

namespace orvalin::devhost {

inline constexpr int virtualDesktopCount = 2;

// The identifier the manager gives desktop 0 or 1.
GUID virtualDesktopId(int desktop);

// The shell's own moves, which take a window of any process.
void moveToVirtualDesktop(HWND window, int desktop);
void switchToVirtualDesktop(int desktop);

// Every window on the first desktop again, and that desktop current.
void resetVirtualDesktops();

} // namespace orvalin::devhost
