#pragma once

// What shows through a window's composition where it does not cover every pixel.

#include "devhost/canvas.h"

#include <windows.h>

namespace orvalin::devhost {

// The window's composition, composed over a transparent canvas of its client size,
// becomes what the screen shows: over its redirection surface, which holds what its
// class background paints, or for a window without one (WS_EX_NOREDIRECTIONBITMAP)
// over what lies beneath the window on the screen.
void composeOverWindowSurface(Canvas& composed, HWND window);

} // namespace orvalin::devhost
