// Wine stacks an X window only when it becomes the top visible window, so a window
// inserted lower in the z-order can be drawn anywhere on the display. Raising it and
// then every visible window above it, bottom to top, makes each the top in turn: the
// display gets Wine's order, and that order comes out as it was.

#include "devhost/devhost.h"

#include <vector>

namespace orvalin::devhost {
namespace {

constexpr UINT raiseFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

// The window and the visible windows above it, bottom to top.
std::vector<HWND> windowAndThoseAbove(HWND window)
{
    std::vector<HWND> windows{window};
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above)) {
            windows.push_back(above);
        }
    }
    return windows;
}

void restack(HWND window)
{
    const std::vector<HWND> windows = windowAndThoseAbove(window);
    if (windows.size() == 1) {
        return; // the top already: Wine stacked it itself
    }
    for (const HWND each : windows) {
        SetWindowPos(each, HWND_TOP, 0, 0, 0, 0, raiseFlags);
    }
}

} // namespace

BOOL WINAPI setWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    const bool shown = (flags & SWP_SHOWWINDOW) && !IsWindowVisible(window);
    if (!SetWindowPos(window, insertAfter, x, y, width, height, flags)) {
        return FALSE;
    }
    if ((!(flags & SWP_NOZORDER) || shown) && IsWindowVisible(window)) {
        restack(window);
    }
    return TRUE;
}

} // namespace orvalin::devhost
