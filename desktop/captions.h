#pragma once

// The words on the main window's items and pages: drawn by the renderer and read by
// the automation tree.

#include "desktop/state.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace orvalin {

// The caption the current page gives the command (a slider has its switch row's);
// empty for the sidebar, the lists and a command the page does not show.
std::wstring_view commandLabel(const DesktopState& state, int32_t id);

// The line under the page title; empty on the card pages.
std::wstring pageSubtitle(const DesktopState& state);

// A target row's second line: its kind and its state.
std::wstring targetDetail(const DesktopState& state, const Target& target);

} // namespace orvalin
