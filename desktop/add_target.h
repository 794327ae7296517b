#pragma once

#include "desktop/state.h"

namespace orvalin {

// A window to add, or (window null) a region in virtual-screen pixels.
struct AddRequest {
    HWND window = nullptr;
    RECT region{};
};

// Appends the target and starts it, or refuses with a status message.
void addTarget(DesktopState& state, const AddRequest& request);

} // namespace orvalin
