#pragma once

// What only the region mode of the picker does: the dimmed screen with the dragged
// rectangle, and the rectangle as the result.

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

// Black all over (the layered alpha makes it a dimming); in region mode the dragged
// rectangle is outlined in white.
void paintPicker(const PickerState& picker, HWND window);

// Region mode: the rectangle follows the pointer while the button is down.
void trackRegion(PickerState& picker, HWND window);

// Region mode, after the picker has closed: hands a non-empty rectangle to the owner.
void finishRegion(DesktopState& state, HWND owner);

} // namespace orvalin
