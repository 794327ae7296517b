#pragma once

// What the dev host asks of the X display itself, where Wine leaves it unlike Windows.

#include <windows.h>

namespace orvalin::devhost {

// A click-through window (layered and transparent) that the X display lets the pointer
// through as well, as Windows does: Wine hit-tests past it, but the X server still gives
// it the pointer's events, and Wine's X driver then moves it to the top of its z-order
// where the pointer is, without restacking the display.
void letPointerThrough(HWND window);

// Keeps `window` directly above `below` on the display for a while: `below` belongs to
// another thread, whose restacking reaches the display only when that thread next waits
// for messages, after the window was put above it. Returns at once.
void keepAboveOnDisplay(HWND window, HWND below);

} // namespace orvalin::devhost
