#pragma once

// Windows 11 rounds the corners of top-level windows with a caption (not while
// maximised), 8 pixels at 96 DPI, and their capture gives the pixels outside the arcs as
// transparent black. Windows 10 draws them square.

#include "devhost/canvas.h"

#include <windows.h>

namespace orvalin::devhost {

// The canvas holds the window's frame bounds as captured.
void roundCorners(Canvas& canvas, HWND window);

} // namespace orvalin::devhost
