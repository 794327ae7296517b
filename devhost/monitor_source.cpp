#include "devhost/capture_source.h"
#include "devhost/screen_windows.h"
#include "devhost/window_queries.h"

#include <atomic>
#include <vector>

namespace orvalin::devhost {
namespace {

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
        for (const HWND window : windowsBottomToTop()) {
            if (displayAffinityOf(window) != WDA_EXCLUDEFROMCAPTURE) {
                drawWindow(canvas.dc(), area, window);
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
