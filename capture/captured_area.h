#pragma once

// Which screen rectangle a captured frame of a window shows. Windows 11 captures a
// maximised window as its frame bounds clipped to its monitor's work area, not as the
// whole bounds that reach past the monitor.

#include "capture/winrt_capture.h"

#include <windows.h>

#include <optional>

namespace orvalin {

// The first of the frame bounds, the bounds clipped to the monitor's work area and the
// bounds clipped to the monitor whose size is the frame's; none when no size fits.
std::optional<RECT> capturedArea(const RECT& bounds, const MONITORINFO& monitor, winrt::SizeInt32 frameSize);

// The same for a window target on its nearest monitor; a region target's frames show
// its bounds alone.
std::optional<RECT> capturedArea(HWND window, const RECT& bounds, winrt::SizeInt32 frameSize);

} // namespace orvalin
