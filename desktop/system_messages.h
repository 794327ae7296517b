#pragma once

// Messages of the system that carry a pointer or a rectangle for the program's windows.
// Any program on the desktop can post or send them too, with anything in them.

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

// WM_DPICHANGED. One sent from another thread is ignored. The suggested rectangle is
// applied only when it is sound (not empty or inverted, no larger than the virtual
// screen, on a monitor); otherwise the window keeps its place and takes its size at the
// new DPI.
void applyDpiChange(DesktopState& state, WPARAM dpi, LPARAM suggested);

} // namespace orvalin
