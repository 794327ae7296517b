// Moving, sizing and showing the overlay, and keeping it directly above its target in
// the target's band, or in the topmost band for a region.

#include "capture/overlay.h"

#include "base/errors.h"
#include "platform/platform.h"

#include <cstdio>

namespace orvalin {
namespace {

constexpr UINT placementFlags = SWP_NOACTIVATE | SWP_NOOWNERZORDER;

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool hasBounds(HWND window, const RECT& rect)
{
    RECT bounds{};
    return GetWindowRect(window, &bounds) && EqualRect(&bounds, &rect);
}

// Inserting after the window directly above the target puts the overlay directly
// above the target; with nothing above it in its band, the overlay goes to the band's top.
HWND insertAfterForTarget(HWND overlay, HWND target, bool targetTopmost)
{
    HWND above = GetWindow(target, GW_HWNDPREV);
    if (above == overlay) {
        above = GetWindow(overlay, GW_HWNDPREV);
    }
    if (!above || isTopmost(above) != targetTopmost) {
        return targetTopmost ? HWND_TOPMOST : HWND_TOP;
    }
    return above;
}

void leaveTopmostBand(HWND overlay)
{
    if (!platform::table().setWindowPos(overlay, HWND_NOTOPMOST, 0, 0, 0, 0,
                                        SWP_NOSIZE | SWP_NOMOVE | placementFlags)) {
        raiseLastError();
    }
}

} // namespace

void Overlay::hide()
{
    if (visible) {
        ShowWindow(window, SW_HIDE);
    }
    visible = false;
}

void Overlay::confirmShown()
{
    if (!visible || (IsWindowVisible(window) && !IsIconic(window))) {
        return;
    }
    // Where it was, with the picture it had: no frame need come, as the target may not
    // change. A window target's placement then puts it back directly above the target; a
    // region's keeps its z-order once shown, so it is placed as first shown instead.
    ShowWindow(window, SW_SHOWNOACTIVATE);
    if (!rootVisual) {
        hide();
    }
}

void Overlay::place(const RECT& rect, HWND target, bool show, HWND insertAfter)
{
    if (!show && !visible) {
        return;
    }
    HWND after = HWND_TOPMOST;
    UINT flags = placementFlags;
    if (target) {
        const bool targetTopmost = isTopmost(target);
        after = insertAfterForTarget(window, target, targetTopmost);
        if (isTopmost(window) && !targetTopmost) {
            leaveTopmostBand(window);
        }
        if (visible && GetWindow(window, GW_HWNDNEXT) == target) {
            flags |= SWP_NOZORDER;
        }
    } else if (!visible) {
        // Directly below a topmost main window, so that the overlay never covers it.
        if (insertAfter && isTopmost(insertAfter)) {
            after = insertAfter;
        }
    } else {
        flags |= SWP_NOZORDER;
    }
    if (show) {
        flags |= SWP_SHOWWINDOW;
    }
    if (visible && (flags & SWP_NOZORDER) && hasBounds(window, rect)) {
        return;
    }

    ++moves;
    if (!platform::table().setWindowPos(window, after, rect.left, rect.top, rect.right - rect.left,
                                        rect.bottom - rect.top, flags)) {
        hide();
        return;
    }
    if (show) {
        visible = true;
    }
    // The target belongs to another process and may have been restacked meanwhile,
    // and the system may have refused the z-order or the size: never show it wrong.
    if (target && GetWindow(window, GW_HWNDNEXT) != target) {
        hide();
        return;
    }
    RECT bounds{};
    if (GetWindowRect(window, &bounds) && EqualRect(&bounds, &rect)) {
        std::wprintf(L"Overlay bounds: (%ld,%ld)-(%ld,%ld)\n", bounds.left, bounds.top, bounds.right, bounds.bottom);
        return;
    }
    hide();
}

} // namespace orvalin
