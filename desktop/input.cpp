#include "desktop/input.h"

namespace orvalin {

// The sidebar's expansion and hint are not built yet: the sidebar stays as it is.
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t)
{
    state.pointerOverNavigation = overNavigation;
}

} // namespace orvalin
