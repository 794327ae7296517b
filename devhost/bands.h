#pragma once

// The two bands of the z-order, topmost windows above the others.

#include <windows.h>

namespace orvalin::devhost {

bool isTopmost(HWND window);

// No visible window of its band is above it.
bool isTopOfItsBand(HWND window);

} // namespace orvalin::devhost
