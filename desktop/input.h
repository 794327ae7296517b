#pragma once

// Pointer presses, slider drags, the keyboard, and the sidebar's animation and hint.

#include "desktop/state.h"

#include <cstdint>

namespace orvalin {

inline constexpr uint64_t sidebarAnimationMs = 180;
inline constexpr uint64_t collapseDelayMs = 400;
inline constexpr uint64_t hintDelayMs = 700;

// Items 15 and 18: a press on them starts a drag.
bool isSlider(int32_t id);

// The left button went down (a double click's second press with doubleClick).
void onPointerDown(DesktopState& state, LPARAM position, bool doubleClick);

// Sets slider 15 or 18 from the pointer's x in DIPs.
void setSliderFromPointer(DesktopState& state, int32_t id, float x);

void onKeyDown(DesktopState& state, WPARAM virtualKey);

// The pointer entered or left the sidebar, or hovers a sidebar entry (-1 for none).
// `now` is a GetTickCount64 value; the forms without it read the clock.
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item);
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item, uint64_t now);

// Advances the sidebar's width and the hint; runs timer 2 only while something is pending.
void stepSidebarAnimation(DesktopState& state);
void stepSidebarAnimation(DesktopState& state, uint64_t now);

} // namespace orvalin
