#include "devhost/window_manager/activation.h"

#include "devhost/bands.h"

#include <utility>

namespace orvalin::devhost {
namespace {

// A window already at the top is left alone: a move in the z-order is no change there.
bool needsRaise(HWND window)
{
    return window && IsWindowVisible(window) && !(GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_NOACTIVATE)
        && !isTopOfItsBand(window);
}

// Its owned windows come along, as on Windows. Posted to the window's thread, so that a
// hung program cannot hold the window manager.
void raise(HWND window)
{
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_ASYNCWINDOWPOS);
}

} // namespace

void Activation::pressed(POINT at)
{
    const std::lock_guard lock(pressMutex_);
    press_ = at;
}

std::optional<POINT> Activation::takePress()
{
    const std::lock_guard lock(pressMutex_);
    return std::exchange(press_, std::nullopt);
}

void Activation::raiseActivated()
{
    if (const std::optional<POINT> press = takePress()) {
        // Wine's hit test passes over click-through windows, as Windows' does.
        const HWND pressed = GetAncestor(WindowFromPoint(*press), GA_ROOT);
        if (needsRaise(pressed)) {
            raise(pressed);
        }
    }
    const HWND foreground = GetForegroundWindow();
    if (foreground != foreground_) {
        foreground_ = foreground;
        if (needsRaise(foreground)) {
            raise(foreground);
        }
    }
}

} // namespace orvalin::devhost
