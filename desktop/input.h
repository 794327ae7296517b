#pragma once

// The main window's pointer, wheel and keyboard: presses, releases, slider drags, hover,
// scrolling and focus.

#include "desktop/state.h"

#include <cstdint>

namespace orvalin {

// DimmingSlider and TintSlider: a press on them starts a drag.
bool isSlider(int32_t id);

// The left button went down (a double click's second press with doubleClick).
void onPointerDown(DesktopState& state, LPARAM position, bool doubleClick);

// A press and release on the same item runs it; on a target row, on the same part of it.
void onPointerUp(DesktopState& state, LPARAM position);

void onPointerMove(DesktopState& state, LPARAM position);

// The wheel scrolls the list the page shows; the position is on the screen.
void onWheel(DesktopState& state, WPARAM wParam, LPARAM screenPosition);

void onCaptureChanged(DesktopState& state);
void onMouseLeave(DesktopState& state);

// Sets DimmingSlider or TintSlider from the pointer's x in DIPs.
void setSliderFromPointer(DesktopState& state, int32_t id, float x);

void onKeyDown(DesktopState& state, WPARAM virtualKey);

} // namespace orvalin
