#include "devhost/window_surface.h"

#include "devhost/screen_windows.h"

#include <algorithm>
#include <span>
#include <vector>

namespace orvalin::devhost {
namespace {

// The rows with a pixel that is not opaque, each run of them as one rectangle from the
// leftmost such pixel to the rightmost: the parts of the canvas that need what lies below.
std::vector<RECT> uncoveredBands(const Canvas& canvas)
{
    std::vector<RECT> bands;
    const std::span<const uint32_t> pixels = canvas.pixels();
    for (int y = 0; y < canvas.height(); ++y) {
        int left = canvas.width();
        int right = 0;
        for (int x = 0; x < canvas.width(); ++x) {
            if (pixels[static_cast<size_t>(y) * canvas.width() + x] >> 24 != 0xFF) {
                left = std::min(left, x);
                right = x + 1;
            }
        }
        if (right == 0) {
            continue;
        }
        if (!bands.empty() && bands.back().bottom == y) {
            RECT& band = bands.back();
            band.left = std::min<LONG>(band.left, left);
            band.right = std::max<LONG>(band.right, right);
            band.bottom = y + 1;
        } else {
            bands.push_back(RECT{left, y, right, y + 1});
        }
    }
    return bands;
}

COLORREF classBackground(HWND window)
{
    const auto brush = reinterpret_cast<HBRUSH>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND));
    const auto value = reinterpret_cast<uintptr_t>(brush);
    if (value != 0 && value <= COLOR_MENUBAR + 1) {
        return GetSysColor(static_cast<int>(value - 1)); // a system colour index plus one
    }
    LOGBRUSH description{};
    if (brush && GetObjectW(brush, sizeof(description), &description) && description.lbStyle == BS_SOLID) {
        return description.lbColor;
    }
    return RGB(0, 0, 0);
}

// What lies below the composition in the band, drawn into the canvas.
void drawBelow(Canvas& below, HWND window, const RECT& band, POINT clientOrigin)
{
    below.resize(band.right - band.left, band.bottom - band.top);
    if (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOREDIRECTIONBITMAP) {
        RECT area = band;
        OffsetRect(&area, clientOrigin.x, clientOrigin.y);
        drawWhatLiesBeneath(below.dc(), area, window);
    } else {
        below.fill(classBackground(window));
    }
    below.makeOpaque();
}

} // namespace

void composeOverWindowSurface(Canvas& composed, HWND window)
{
    POINT clientOrigin{};
    ClientToScreen(window, &clientOrigin);
    Canvas below;
    const std::span<uint32_t> pixels = composed.pixels();
    for (const RECT& band : uncoveredBands(composed)) {
        drawBelow(below, window, band, clientOrigin);
        const std::span<const uint32_t> under = below.pixels();
        for (LONG y = band.top; y < band.bottom; ++y) {
            for (LONG x = band.left; x < band.right; ++x) {
                uint32_t& pixel = pixels[static_cast<size_t>(y) * composed.width() + x];
                pixel = over(pixel, under[static_cast<size_t>(y - band.top) * below.width() + (x - band.left)]);
            }
        }
    }
}

} // namespace orvalin::devhost
