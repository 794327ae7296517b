#pragma once

// Pointer, keyboard and the sidebar's animation.

#include "desktop/state.h"

namespace orvalin {

// The pointer entered or left the sidebar, or hovers a sidebar entry (-1 for none).
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item);

} // namespace orvalin
