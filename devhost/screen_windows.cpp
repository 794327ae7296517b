#include "devhost/screen_windows.h"

#include "devhost/window_queries.h"

#include <algorithm>

namespace orvalin::devhost {

std::vector<HWND> windowsBottomToTop()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            if (IsWindowVisible(window) && !IsIconic(window) && !onOtherDesktop(window)) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return {windows.rbegin(), windows.rend()};
}

void drawWindow(HDC target, const RECT& area, HWND window)
{
    RECT bounds{};
    RECT shown{};
    if (!GetWindowRect(window, &bounds) || !IntersectRect(&shown, &bounds, &area)) {
        return;
    }
    const int x = shown.left - area.left;
    const int y = shown.top - area.top;
    const int sourceX = shown.left - bounds.left;
    const int sourceY = shown.top - bounds.top;
    const int width = shown.right - shown.left;
    const int height = shown.bottom - shown.top;
    if (displayAffinityOf(window) == WDA_MONITOR) {
        PatBlt(target, x, y, width, height, BLACKNESS);
        return;
    }
    const HDC source = GetWindowDC(window);
    if (!source) {
        return;
    }
    COLORREF key = 0;
    BYTE alpha = 255;
    DWORD flags = 0;
    const bool layered = (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_LAYERED) != 0
        && GetLayeredWindowAttributes(window, &key, &alpha, &flags);
    if (layered && (flags & LWA_COLORKEY)) {
        GdiTransparentBlt(target, x, y, width, height, source, sourceX, sourceY, width, height, key);
    } else if (layered && (flags & LWA_ALPHA) && alpha < 255) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
        GdiAlphaBlend(target, x, y, width, height, source, sourceX, sourceY, width, height, blend);
    } else {
        BitBlt(target, x, y, width, height, source, sourceX, sourceY, SRCCOPY);
    }
    ReleaseDC(window, source);
}

void drawWhatLiesBeneath(HDC target, const RECT& area, HWND window)
{
    const HBRUSH root = CreateSolidBrush(rootColour);
    const RECT filled{0, 0, area.right - area.left, area.bottom - area.top};
    FillRect(target, &filled, root);
    DeleteObject(root);
    const std::vector<HWND> windows = windowsBottomToTop();
    const auto beneath = std::ranges::find(windows, window);
    for (auto below = windows.begin(); below != beneath; ++below) {
        drawWindow(target, area, *below);
    }
}

} // namespace orvalin::devhost
