#pragma once

// A window's client area in screen pixels.

#include <windows.h>

#include <optional>

namespace orvalin {

// Left below right in a mirrored (right-to-left) window too; none when a query fails.
std::optional<RECT> clientRectOnScreen(HWND window);

} // namespace orvalin
