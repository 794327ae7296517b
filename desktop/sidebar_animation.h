#pragma once

// The sidebar opening under the pointer and closing after it, and the hint beside an entry.

#include "desktop/state.h"

#include <cstdint>

namespace orvalin {

inline constexpr uint64_t sidebarAnimationMs = 180;
inline constexpr uint64_t collapseDelayMs = 400;
inline constexpr uint64_t hintDelayMs = 700;

// The pointer entered or left the sidebar, or hovers a sidebar entry (noCommand for none).
// `now` is a GetTickCount64 value; the forms without it read the clock.
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item);
void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item, uint64_t now);

// The keyboard focus went into the content: the sidebar collapses at once, even under the
// pointer, until the pointer moves again.
void collapseSidebarForContentFocus(DesktopState& state);

// Advances the sidebar's width and the hint; runs the animation timer only while something is pending.
void stepSidebarAnimation(DesktopState& state);
void stepSidebarAnimation(DesktopState& state, uint64_t now);

} // namespace orvalin
