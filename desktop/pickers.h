#pragma once

// The full-screen picker (title bar or region) and the preview frame that outlines
// the window selected in the list.

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

inline constexpr wchar_t previewWindowClassName[] = L"OrvalinWindowPreview";
// The frame follows the client edges: a resize that kept the old pixels would leave
// the old frame drawn inside the new one.
inline constexpr UINT previewWindowClassStyle = CS_HREDRAW | CS_VREDRAW;
inline constexpr wchar_t pickerWindowClassName[] = L"OrvalinRegionPicker";

// What the picker tells the main window, its owner.
inline constexpr UINT RegionPickedMessage = WM_APP + 1;  // lParam: the RECT, valid during the call
inline constexpr UINT WindowPickedMessage = WM_APP + 2;  // wParam: the window, or null
inline constexpr UINT PickerClosedMessage = WM_APP + 3;

LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the picker over the whole virtual screen: the title-bar picker when
// picksWindow, else the region picker. Does nothing while a picker is open.
void startPicker(DesktopState& state, bool picksWindow);

// Destroys the picker once and tells its owner.
void closePicker(DesktopState& state, HWND window);

// Selects window-list entry `index` (valid) and makes it the preview subject.
void previewCandidate(DesktopState& state, int32_t index);

// Shows, moves or hides the preview frame so that it follows its subject.
void updatePreview(DesktopState& state);

// Clears the preview subject and hides the frame.
void hidePreview(DesktopState& state);

// The picker's only way to send its messages to the main window.
LRESULT sendPickerMessage(DesktopState& state, HWND owner, UINT message, WPARAM wParam, LPARAM lParam);

// Any process can send or post WM_APP messages to the main window, with any pointer
// in them: a pick is accepted only from the picker's own send on this thread, once.
bool acceptPickerMessage(DesktopState& state, UINT message);

} // namespace orvalin
