#pragma once

// What the screen shows, composed from the visible top-level windows' own pixels: the
// test display's compositing manager keeps each whole under covering windows.

#include <windows.h>

#include <vector>

namespace orvalin::devhost {

// What the test display shows where no window is.
inline constexpr COLORREF rootColour = RGB(128, 128, 128);

// Visible top-level windows of the current desktop, bottom of the z-order first.
std::vector<HWND> windowsBottomToTop();

// Copies the part of one window inside the area (screen pixels) from its window DC as
// the screen shows it, the area's corner at the target's origin: colour keys and
// constant alpha of layered windows respected, protected windows black.
void drawWindow(HDC target, const RECT& area, HWND window);

// What the screen shows in the area (screen pixels) with the window and everything
// above it taken away, drawn at the target's origin.
void drawWhatLiesBeneath(HDC target, const RECT& area, HWND window);

} // namespace orvalin::devhost
