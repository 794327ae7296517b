#pragma once

// What the dev host asks of the X display itself, where Wine leaves it unlike Windows.

#include <windows.h>

#include <cstdint>
#include <optional>
#include <vector>

namespace orvalin::devhost {

// The X window that Wine shows the top-level window in, or 0.
uintptr_t xWindowOf(HWND window);

// Whether this process reaches the display's helper program.
bool displayReachable();

// A click-through window (layered and transparent) that the X display lets the pointer
// through as well, as Windows does: Wine hit-tests past it, but the X server still gives
// it the pointer's events, and Wine's X driver then moves it to the top of its z-order
// where the pointer is, without restacking the display.
void letPointerThrough(HWND window);

// From now on the display keeps these X windows stacked in this order, top first,
// whoever restacks them. Returns at once.
void keepStackedOnDisplay(const std::vector<uintptr_t>& topFirst);

// From now on the display keeps these X windows unmapped, whoever maps them, as the
// shell keeps the windows of other virtual desktops off the screen; those that leave the
// set are mapped again when `mapAgain` names them.
void keepOffDisplay(const std::vector<uintptr_t>& windows, const std::vector<uintptr_t>& mapAgain);

// Puts the display's own pointer there. Wine keeps a cursor of its own, which input
// sent through Wine moves alone, and takes the display's again with the next event
// that carries it, such as the pointer entering a window that a restack put under it.
bool warpDisplayPointer(POINT screen);

// The key of this keysym pressed or let go on the display's own keyboard, as a user's key:
// Wine sets its keyboard as the display has it whenever the pointer enters one of its
// windows or one gets the focus, which lets go of keys pressed with SendInput alone.
bool pressDisplayKey(unsigned long keysym, bool down);

// The X window with the keyboard focus.
std::optional<uintptr_t> displayFocus();

// The root window's children as the display stacks them, bottom first.
std::optional<std::vector<uintptr_t>> displayStacking();

} // namespace orvalin::devhost
