// SetWindowPos as Windows does it, where Wine differs. The display's stacking is kept
// equal to Wine's z-order by the test display's window manager (devhost/window_manager).

#include "devhost/devhost.h"

#include "devhost/bands.h"
#include "devhost/x_display.h"

namespace orvalin::devhost {
namespace {

bool isWindowHandle(HWND insertAfter)
{
    return insertAfter != HWND_TOP && insertAfter != HWND_BOTTOM && insertAfter != HWND_TOPMOST
        && insertAfter != HWND_NOTOPMOST && IsWindow(insertAfter);
}

// Windows makes a window inserted below a topmost one topmost; Wine leaves it in the
// band it had, so that any normal window raised later comes above it.
bool joinsTopmostBand(HWND window, HWND insertAfter, UINT flags)
{
    return !(flags & SWP_NOZORDER) && isWindowHandle(insertAfter) && isTopmost(insertAfter) && !isTopmost(window);
}

} // namespace

BOOL WINAPI setWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags)
{
    // A click-through window lets the display's pointer through before it first shows.
    if ((flags & SWP_SHOWWINDOW) && !IsWindowVisible(window)) {
        letPointerThrough(window);
    }
    if (joinsTopmostBand(window, insertAfter, flags)
        && !SetWindowPos(window, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | (flags & SWP_NOOWNERZORDER))) {
        return FALSE;
    }
    return SetWindowPos(window, insertAfter, x, y, width, height, flags);
}

} // namespace orvalin::devhost
