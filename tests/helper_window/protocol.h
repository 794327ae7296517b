#pragma once

// What the helper window program paints and which messages drive it. Tests and the
// program share this header.

#include <windows.h>

#include <cstdint>

namespace orvalin::helper {

inline constexpr wchar_t className[] = L"OrvalinHelperWindow";
inline constexpr wchar_t defaultTitle[] = L"Orvalin helper window";
inline constexpr RECT defaultRect{100, 100, 740, 580}; // outer rectangle

// Commands, sent with SendMessage; each is done when the call returns.
enum Command : UINT {
    MoveCommand = WM_APP + 1,     // wParam x, lParam y (outer position)
    ResizeCommand = WM_APP + 2,   // wParam width, lParam height (outer size)
    MinimizeCommand = WM_APP + 3,
    RestoreCommand = WM_APP + 4,
    MaximizeCommand = WM_APP + 5,
    CloseCommand = WM_APP + 6,    // the program ends
    HangCommand = WM_APP + 7,     // wParam milliseconds; answered first, then unresponsive
    RepaintCommand = WM_APP + 8,  // wParam the new pattern seed
    MoveSizeLoopCommand = WM_APP + 9, // wParam 1 enters the user's move/size loop, 0 leaves it
    DialogCommand = WM_APP + 10,  // wParam x, lParam y: opens an owned dialog there, which a click closes
    KeyCommand = WM_APP + 11,     // wParam virtual key, lParam 1 down or 0 up: sent as this program's input
};

inline constexpr wchar_t dialogClassName[] = L"OrvalinHelperDialog";
inline constexpr SIZE dialogSize{300, 200};

// The colour of client pixel (x, y): neighbours always differ, and the seed changes
// every pixel.
constexpr COLORREF patternColor(int x, int y, uint32_t seed)
{
    const auto red = static_cast<BYTE>(x + seed * 37);
    const auto green = static_cast<BYTE>(y + seed * 59);
    const auto blue = static_cast<BYTE>(((x / 32 + y / 32) & 1) ? 0xC0 : 0x40);
    return RGB(red, green, blue);
}

} // namespace orvalin::helper
