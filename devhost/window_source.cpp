#include "devhost/acting_windows.h"
#include "devhost/capture_source.h"
#include "devhost/faults.h"
#include "devhost/window_corners.h"
#include "devhost/window_queries.h"

#include <algorithm>
#include <atomic>
#include <span>
#include <vector>

namespace orvalin::devhost {
namespace {

// How far a window may reach past the screen's left or top edge and still be read in
// place: measured under Wine 8, a window 30 pixels past them reads right, one 40 pixels
// past reads shifted as a whole. A maximised window reaches past by its frame alone.
constexpr LONG farthestReadablePastTopLeft = 30;

RECT virtualScreen()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

std::vector<RECT> monitorRects()
{
    std::vector<RECT> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM found) -> BOOL {
            reinterpret_cast<std::vector<RECT>*>(found)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

bool liesInside(const RECT& rect, const RECT& outer)
{
    RECT inside{};
    return IntersectRect(&inside, &rect, &outer) && EqualRect(&inside, &rect);
}

// What Windows captures of a window: its frame bounds, except that Windows 11 captures a
// maximised window that reaches past its monitor as those bounds clipped to the
// monitor's work area.
RECT capturedArea(HWND window, const RECT& bounds)
{
    RECT area = bounds;
    MONITORINFO monitor{};
    monitor.cbSize = sizeof monitor;
    if (actingWindows() == ActingWindows::windows11 && IsZoomed(window)
        && GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)
        && !liesInside(bounds, monitor.rcMonitor)) {
        IntersectRect(&area, &bounds, &monitor.rcWork);
    }
    const int inset = captureInset();
    InflateRect(&area, -inset, -inset);
    return area;
}

// The window's pixels are opaque where a monitor shows them and transparent black
// elsewhere, which the host cannot read.
void keepOnScreenPixels(Canvas& canvas, const RECT& bounds)
{
    canvas.makeOpaque();
    const std::vector<RECT> monitors = monitorRects();
    const bool onOneMonitor =
        std::ranges::any_of(monitors, [&](const RECT& monitor) { return liesInside(bounds, monitor); });
    if (onOneMonitor) {
        return;
    }
    for (int y = 0; y < canvas.height(); ++y) {
        // The row's columns that a monitor shows, left to right.
        std::vector<std::pair<int, int>> shown;
        for (const RECT& monitor : monitors) {
            const LONG screenY = bounds.top + y;
            if (screenY >= monitor.top && screenY < monitor.bottom) {
                shown.emplace_back(std::clamp<int>(monitor.left - bounds.left, 0, canvas.width()),
                                   std::clamp<int>(monitor.right - bounds.left, 0, canvas.width()));
            }
        }
        std::ranges::sort(shown);
        const auto row = canvas.pixels().subspan(static_cast<size_t>(y) * canvas.width(), canvas.width());
        int x = 0;
        for (const auto& [begin, end] : shown) {
            std::fill(row.begin() + x, row.begin() + std::max(x, begin), 0u);
            x = std::max(x, end);
        }
        std::fill(row.begin() + x, row.end(), 0u);
    }
}

// The window's own pixels, read from its window DC: the display's compositing manager
// keeps them whole under covering windows, but not while the window is minimised or
// reaches far past the screen's left or top edge, so then there is nothing to read.
// Beyond the monitors the host has nothing to show.
class WindowSource final : public CaptureSource {
public:
    explicit WindowSource(HWND window) : window_(window) {}

    winrt::SizeInt32 size() const override
    {
        RECT bounds{};
        if (frameBounds(window_, bounds)) {
            lastSize_.store({bounds.right - bounds.left, bounds.bottom - bounds.top});
        }
        return lastSize_.load(); // a destroyed window keeps its last size
    }

    std::wstring displayName() const override
    {
        std::wstring title(GetWindowTextLengthW(window_) + 1, L'\0');
        title.resize(GetWindowTextW(window_, title.data(), static_cast<int>(title.size())));
        return title;
    }

    bool gone() const override { return !IsWindow(window_); }

    bool capture(Canvas& canvas) const override
    {
        RECT bounds{};
        if (!readable(bounds)) {
            return false;
        }
        const RECT area = capturedArea(window_, bounds);
        if (IsRectEmpty(&area)) {
            return false;
        }
        canvas.resize(area.right - area.left, area.bottom - area.top);
        if (displayAffinityOf(window_) != WDA_NONE) {
            canvas.fill(RGB(0, 0, 0));
            return true;
        }
        const HDC source = GetWindowDC(window_);
        if (!source) {
            return false;
        }
        SetLayout(source, 0); // a mirrored window's DC runs right to left; the screen does not
        const BOOL copied = BitBlt(canvas.dc(), 0, 0, canvas.width(), canvas.height(), source, area.left - bounds.left,
                                   area.top - bounds.top, SRCCOPY);
        ReleaseDC(window_, source);
        keepOnScreenPixels(canvas, area);
        roundCorners(canvas, window_);
        // A window minimised or moved while it was read gave pixels of neither place.
        RECT after{};
        return copied && readable(after) && EqualRect(&after, &bounds);
    }

private:
    bool readable(RECT& bounds) const
    {
        const RECT screen = virtualScreen();
        return IsWindowVisible(window_) && !IsIconic(window_) && frameBounds(window_, bounds)
            && bounds.left >= screen.left - farthestReadablePastTopLeft
            && bounds.top >= screen.top - farthestReadablePastTopLeft;
    }

    HWND window_;
    mutable std::atomic<winrt::SizeInt32> lastSize_{};
};

} // namespace

std::unique_ptr<CaptureSource> windowSource(HWND window)
{
    auto source = std::make_unique<WindowSource>(window);
    source->size();
    return source;
}

} // namespace orvalin::devhost
