#pragma once

// The border Windows draws round a window or monitor while it is captured: 2 pixels of
// yellow just inside the window's frame bounds or round the monitor, above the window,
// click-through, and excluded from capture itself.

#include <windows.h>

#include <memory>
#include <thread>

namespace orvalin::devhost {

inline constexpr COLORREF captureBorderColour = RGB(255, 200, 0);
inline constexpr int captureBorderWidth = 2;

// What an item captures: a window, or else a monitor.
struct CapturedPlace {
    HWND window = nullptr;
    HMONITOR monitor = nullptr;
};

struct ShownBorder;

// On the display from construction to destruction. Its window belongs to a thread of its
// own, which follows the captured window at every vertical blank.
class CaptureBorder {
public:
    explicit CaptureBorder(CapturedPlace place);
    ~CaptureBorder();
    CaptureBorder(const CaptureBorder&) = delete;
    CaptureBorder& operator=(const CaptureBorder&) = delete;

private:
    std::shared_ptr<ShownBorder> shown_;
    std::thread thread_;
};

} // namespace orvalin::devhost
