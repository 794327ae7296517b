#pragma once

// The full-screen picker (title bar or region) and the preview frame that outlines
// the window selected in the list.

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

inline constexpr wchar_t previewWindowClassName[] = L"OrvalinWindowPreview";
inline constexpr wchar_t pickerWindowClassName[] = L"OrvalinRegionPicker";

LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

// Opens the picker: the title-bar picker when picksWindow, else the region picker.
void startPicker(DesktopState& state, bool picksWindow);

// Selects window-list entry `index` (valid) and makes it the preview subject.
void previewCandidate(DesktopState& state, int32_t index);

// Shows, moves or hides the preview frame so that it follows its subject.
void updatePreview(DesktopState& state);

// Clears the preview subject and hides the frame.
void hidePreview(DesktopState& state);

} // namespace orvalin
