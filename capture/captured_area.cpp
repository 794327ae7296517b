#include "capture/captured_area.h"

#include "capture/geometry.h"

#include <array>

namespace orvalin {
namespace {

bool hasSize(const RECT& rect, winrt::SizeInt32 size)
{
    return rect.right - rect.left == size.Width && rect.bottom - rect.top == size.Height;
}

RECT clipped(const RECT& bounds, const RECT& to)
{
    RECT inside{};
    IntersectRect(&inside, &bounds, &to);
    return inside;
}

} // namespace

std::optional<RECT> capturedArea(const RECT& bounds, const MONITORINFO& monitor, winrt::SizeInt32 frameSize)
{
    const std::array candidates{bounds, clipped(bounds, monitor.rcWork), clipped(bounds, monitor.rcMonitor)};
    for (const RECT& candidate : candidates) {
        if (hasSize(candidate, frameSize)) {
            return candidate;
        }
    }
    return std::nullopt;
}

std::optional<RECT> capturedArea(HWND window, const RECT& bounds, winrt::SizeInt32 frameSize)
{
    if (hasSize(bounds, frameSize)) {
        return bounds;
    }
    MONITORINFO monitor{};
    if (!window || !nearestMonitor(window, monitor)) {
        return std::nullopt;
    }
    return capturedArea(bounds, monitor, frameSize);
}

} // namespace orvalin
