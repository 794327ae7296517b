#pragma once

// The capture border on the screen, read in the two-pixel ring just inside a window's
// frame bounds or a monitor's rectangle.

#include <windows.h>

#include <string>

namespace orvalin::testing {

// Both rings are the border's colour all round, and the pixels just inside them are not.
bool showsCaptureBorder(const RECT& bounds);

// Not one pixel of either ring is the border's colour.
bool showsNoCaptureBorderPixel(const RECT& bounds);

// For a failure message: how many pixels of each ring, and of the one inside, show it.
std::string describeCaptureBorder(const RECT& bounds);

} // namespace orvalin::testing
