#pragma once

#include <windows.h>

namespace orvalin {

inline constexpr wchar_t mainWindowClassName[] = L"OrvalinDesktop";
inline constexpr wchar_t mainWindowTitle[] = L"Orvalin";

inline constexpr UINT_PTR reconcileTimerId = 1;
inline constexpr UINT reconcileTimerPeriod = 100; // ms
inline constexpr UINT_PTR animationTimerId = 2;  // runs only while the sidebar animates or waits
inline constexpr UINT animationTimerPeriod = 15; // ms
inline constexpr UINT_PTR shortcutReleaseTimerId = 3; // runs only while a shortcut's keys are held
inline constexpr UINT shortcutReleaseTimerPeriod = 15; // ms

// The main window's procedure; its creation parameter is the DesktopState.
LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

} // namespace orvalin
