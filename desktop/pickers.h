#pragma once

#include <windows.h>

namespace orvalin {

inline constexpr wchar_t previewWindowClassName[] = L"OrvalinWindowPreview";
inline constexpr wchar_t pickerWindowClassName[] = L"OrvalinRegionPicker";

LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace orvalin
