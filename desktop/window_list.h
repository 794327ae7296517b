#pragma once

// The windows that may become targets.

#include "desktop/state.h"

#include <string>

namespace orvalin {

// The window's title when it may be a target; otherwise (or untitled) empty.
std::wstring describeCandidate(HWND window);

// Windows on other virtual desktops and hidden store-app windows are cloaked.
bool isCloaked(HWND window);

// Rebuilds the list in z-order; the selection follows its window.
void refreshWindowList(DesktopState& state);

// Brings the selection into view and the scroll into range.
void clampCandidateScroll(DesktopState& state);

} // namespace orvalin
