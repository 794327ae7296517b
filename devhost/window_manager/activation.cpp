#include "devhost/window_manager/activation.h"

#include "devhost/bands.h"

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

void Activation::raiseActivated()
{
    if (press_) {
        // Wine's hit test passes over click-through windows, as Windows' does.
        const HWND pressed = GetAncestor(WindowFromPoint(*press_), GA_ROOT);
        press_.reset();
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
