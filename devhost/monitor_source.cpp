#include "devhost/capture_source.h"
#include "devhost/window_queries.h"

#include <atomic>
#include <vector>

namespace orvalin::devhost {
namespace {

// What the test display shows where no window is.
constexpr COLORREF rootColour = RGB(128, 128, 128);

// Visible top-level windows of the current desktop, bottom of the z-order first.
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

// Copies one window from its window DC as the screen shows it: colour keys and
// constant alpha of layered windows respected, protected windows black.
void drawWindow(HDC target, POINT origin, HWND window)
{
    RECT bounds{};
    if (!GetWindowRect(window, &bounds)) {
        return;
    }
    const int x = bounds.left - origin.x;
    const int y = bounds.top - origin.y;
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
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
        GdiTransparentBlt(target, x, y, width, height, source, 0, 0, width, height, key);
    } else if (layered && (flags & LWA_ALPHA) && alpha < 255) {
        const BLENDFUNCTION blend{AC_SRC_OVER, 0, alpha, 0};
        GdiAlphaBlend(target, x, y, width, height, source, 0, 0, width, height, blend);
    } else {
        BitBlt(target, x, y, width, height, source, 0, 0, SRCCOPY);
    }
    ReleaseDC(window, source);
}

// The monitor composed bottom to top from the visible windows on it; windows
// excluded from capture are left out, so what lies beneath them shows. It follows its
// monitor's rectangle, and is gone once its handle names no monitor: Windows closes the
// capture of a display that leaves the desktop.
class MonitorSource final : public CaptureSource {
public:
    MonitorSource(HMONITOR monitor, const MONITORINFOEXW& info)
        : monitor_(monitor), lastSize_(sizeOf(info.rcMonitor))
    {
    }

    winrt::SizeInt32 size() const override
    {
        MONITORINFOEXW info{};
        if (lookUp(info)) {
            lastSize_.store(sizeOf(info.rcMonitor));
        }
        return lastSize_.load(); // a monitor that has gone keeps its last size
    }

    std::wstring displayName() const override
    {
        MONITORINFOEXW info{};
        return lookUp(info) ? info.szDevice : L"";
    }

    bool gone() const override
    {
        MONITORINFOEXW info{};
        return !lookUp(info);
    }

    bool capture(Canvas& canvas) const override
    {
        MONITORINFOEXW info{};
        if (!lookUp(info)) {
            return false;
        }
        const RECT& area = info.rcMonitor;
        canvas.resize(area.right - area.left, area.bottom - area.top);
        canvas.fill(rootColour);
        const POINT origin{area.left, area.top};
        for (const HWND window : windowsBottomToTop()) {
            RECT bounds{};
            RECT visible{};
            if (displayAffinityOf(window) != WDA_EXCLUDEFROMCAPTURE && GetWindowRect(window, &bounds)
                && IntersectRect(&visible, &bounds, &area)) {
                drawWindow(canvas.dc(), origin, window);
            }
        }
        canvas.makeOpaque();
        return true;
    }

private:
    static winrt::SizeInt32 sizeOf(const RECT& rect) { return {rect.right - rect.left, rect.bottom - rect.top}; }

    bool lookUp(MONITORINFOEXW& info) const
    {
        info.cbSize = sizeof(info);
        return GetMonitorInfoW(monitor_, &info) != FALSE;
    }

    HMONITOR monitor_;
    mutable std::atomic<winrt::SizeInt32> lastSize_;
};

} // namespace

std::unique_ptr<CaptureSource> monitorSource(HMONITOR monitor)
{
    MONITORINFOEXW info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(monitor, &info)) {
        return nullptr;
    }
    return std::make_unique<MonitorSource>(monitor, info);
}

} // namespace orvalin::devhost
