#pragma once

#include <windows.h>

namespace orvalin::devhost {

// A click-through window (layered and transparent) that the X display lets the pointer
// through as well, as Windows does: Wine hit-tests past it, but the X server still gives
// it the pointer's events, and Wine's X driver then moves it to the top of its z-order
// where the pointer is, without restacking the display.
void letPointerThrough(HWND window);

} // namespace orvalin::devhost
