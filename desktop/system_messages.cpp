#include "desktop/system_messages.h"

#include "desktop/window_list.h"

#include <cstdint>

namespace orvalin {
namespace {

bool isSoundSuggestion(const RECT* suggested)
{
    if (!suggested) {
        return false;
    }
    // 64 bits: a forged rectangle may span more than 32 bits can hold.
    const int64_t width = int64_t{suggested->right} - suggested->left;
    const int64_t height = int64_t{suggested->bottom} - suggested->top;
    return width > 0 && height > 0 && width <= GetSystemMetrics(SM_CXVIRTUALSCREEN)
        && height <= GetSystemMetrics(SM_CYVIRTUALSCREEN)
        && MonitorFromRect(suggested, MONITOR_DEFAULTTONULL) != nullptr;
}

// The window's size with its client area scaled from the DPI it was sized for to `dpi`,
// in the frame of the window's own DPI.
SIZE sizeAtDpi(const DesktopState& state, UINT dpi)
{
    const int sizedFor = static_cast<int>(state.windowDpi ? state.windowDpi : GetDpiForSystem());
    RECT client{};
    GetClientRect(state.mainWindow, &client);
    RECT frame{0, 0, MulDiv(client.right, static_cast<int>(dpi), sizedFor),
               MulDiv(client.bottom, static_cast<int>(dpi), sizedFor)};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForWindow(state.mainWindow));
    return SIZE{frame.right - frame.left, frame.bottom - frame.top};
}

} // namespace

void applyDpiChange(DesktopState& state, WPARAM dpi, LPARAM suggested)
{
    if (InSendMessage()) {
        return; // the system sends it from the window's own thread
    }
    const UINT newDpi = LOWORD(dpi) ? LOWORD(dpi) : GetDpiForWindow(state.mainWindow);
    const auto* rect = reinterpret_cast<const RECT*>(suggested);
    if (isSoundSuggestion(rect)) {
        SetWindowPos(state.mainWindow, nullptr, rect->left, rect->top, rect->right - rect->left,
                     rect->bottom - rect->top, SWP_NOZORDER | SWP_NOACTIVATE);
    } else {
        const SIZE size = sizeAtDpi(state, newDpi);
        SetWindowPos(state.mainWindow, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    state.windowDpi = newDpi;
    clampCandidateScroll(state);
    repaint(state);
}

} // namespace orvalin
