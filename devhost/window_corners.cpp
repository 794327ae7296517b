#include "devhost/window_corners.h"

#include "devhost/acting_windows.h"

#include <algorithm>
#include <span>

namespace orvalin::devhost {
namespace {

constexpr int radiusAt96Dpi = 8;

bool isRounded(HWND window)
{
    const LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
    return actingWindows() == ActingWindows::windows11 && (style & WS_CAPTION) == WS_CAPTION && !(style & WS_CHILD)
        && !IsZoomed(window);
}

// A pixel of the corner square whose centre lies outside the arc; (0, 0) is the corner.
bool outsideArc(int x, int y, int radius)
{
    const double dx = radius - x - 0.5;
    const double dy = radius - y - 0.5;
    return dx * dx + dy * dy > static_cast<double>(radius) * radius;
}

} // namespace

void roundCorners(Canvas& canvas, HWND window)
{
    if (!isRounded(window)) {
        return;
    }
    const int radius = std::min({MulDiv(radiusAt96Dpi, static_cast<int>(GetDpiForWindow(window)), 96),
                                 canvas.width() / 2, canvas.height() / 2});
    const std::span<uint32_t> pixels = canvas.pixels();
    const auto clear = [&](int x, int y) { pixels[static_cast<size_t>(y) * canvas.width() + x] = 0; };
    for (int y = 0; y < radius; ++y) {
        for (int x = 0; x < radius && outsideArc(x, y, radius); ++x) {
            const int right = canvas.width() - 1 - x;
            const int bottom = canvas.height() - 1 - y;
            clear(x, y);
            clear(right, y);
            clear(x, bottom);
            clear(right, bottom);
        }
    }
}

} // namespace orvalin::devhost
