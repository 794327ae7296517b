// Wine stacks an X window only when it becomes the top visible window, so a window
// inserted lower in the z-order can be drawn anywhere on the display. The stand-in
// raises it, and then every visible window above it that overlaps it or another raised
// window, bottom to top: each becomes the top of the display in turn and is put straight
// back in Wine's order, which Wine does not show. The display gets Wine's order where
// windows overlap, Wine's own order never changes, and windows elsewhere on the screen
// are left alone, so that overlays far apart never restack each other.
// A window of another thread sends its restacking to the display only when that thread
// next waits for messages, so for a while the display itself keeps a window put at the top
// above it.

#include "devhost/devhost.h"

#include "devhost/x_display.h"

#include <algorithm>
#include <vector>

namespace orvalin::devhost {
namespace {

constexpr UINT raiseFlags = SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_NOOWNERZORDER;

RECT rectOf(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

bool overlapsAny(const RECT& rect, const std::vector<RECT>& others)
{
    return std::any_of(others.begin(), others.end(), [&](const RECT& other) {
        RECT common{};
        return IntersectRect(&common, &rect, &other) != FALSE;
    });
}

bool isTopVisible(HWND window)
{
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above)) {
            return false;
        }
    }
    return true;
}

// The window and the visible windows above it whose stacking it can show, bottom to top.
std::vector<HWND> windowsToRaise(HWND window)
{
    std::vector<HWND> windows{window};
    std::vector<RECT> covered{rectOf(window)};
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        const RECT rect = rectOf(above);
        if (IsWindowVisible(above) && overlapsAny(rect, covered)) {
            windows.push_back(above);
            covered.push_back(rect);
        }
    }
    return windows;
}

// The top of the display, and at once back after the window that was above it.
void raiseOnDisplay(HWND window)
{
    const HWND above = GetWindow(window, GW_HWNDPREV);
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, raiseFlags);
    if (above) {
        SetWindowPos(window, above, 0, 0, 0, 0, raiseFlags);
    }
}

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Wine restacked the display itself, but the visible window directly below may belong to
// a thread whose own restacking reaches the display later.
void keepTopOnDisplay(HWND window)
{
    const HWND below = GetWindow(window, GW_HWNDNEXT);
    if (below && IsWindowVisible(below) && isTopmost(below) == isTopmost(window)
        && GetWindowThreadProcessId(below, nullptr) != GetCurrentThreadId()) {
        keepAboveOnDisplay(window, below);
    }
}

void restack(HWND window, bool zOrderChanged)
{
    if (isTopVisible(window)) {
        if (zOrderChanged) {
            keepTopOnDisplay(window);
        }
        return;
    }
    for (const HWND each : windowsToRaise(window)) {
        raiseOnDisplay(each);
    }
}

} // namespace

BOOL WINAPI setWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    const bool shown = (flags & SWP_SHOWWINDOW) && !IsWindowVisible(window);
    if (shown) {
        letPointerThrough(window);
    }
    const RECT before = rectOf(window);
    if (!SetWindowPos(window, insertAfter, x, y, width, height, flags)) {
        return FALSE;
    }
    // A move can bring the window over others whose stacking the display never had.
    const RECT after = rectOf(window);
    const bool zOrderChanged = !(flags & SWP_NOZORDER) || shown;
    if ((zOrderChanged || !EqualRect(&before, &after)) && IsWindowVisible(window)) {
        restack(window, zOrderChanged);
    }
    return TRUE;
}

} // namespace orvalin::devhost
