#pragma once

// What the stand-ins know about windows, shared between them.

#include <windows.h>

namespace orvalin::devhost {

// The extended frame bounds as the host has them: the window rectangle, since the
// host draws no invisible borders.
bool frameBounds(HWND window, RECT& bounds);

// The display affinity kept for the window; 0 when none was set.
DWORD displayAffinityOf(HWND window);

// The window is on another virtual desktop than the current one.
bool onOtherDesktop(HWND window);

// For the stand-ins' own windows: kept excluded from capture, with no fault to meet.
void excludeFromCapture(HWND window);

} // namespace orvalin::devhost
