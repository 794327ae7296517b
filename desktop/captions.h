#pragma once

// The words on the main window's items and pages: drawn by the renderer and read by
// the automation tree.

#include "desktop/state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin {

// The text of a button, switch row or swatch on the current page; empty for the
// sidebar, the lists and the sliders.
std::wstring_view commandLabel(const DesktopState& state, int32_t id);

// The line under the page title; empty on the card pages.
std::wstring pageSubtitle(const DesktopState& state);

// The card of the Add window and Add region pages.
std::wstring_view cardHeading(const DesktopState& state);
std::wstring_view cardDescription(const DesktopState& state);

// A target row's second line: its kind and its state.
std::wstring targetDetail(const DesktopState& state, const Target& target);

} // namespace orvalin
