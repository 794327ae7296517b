#include "desktop/main_window.h"

#include "desktop/state.h"

namespace orvalin {
namespace {

DesktopState* stateOf(HWND window)
{
    return reinterpret_cast<DesktopState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
}

void attachState(HWND window, LPARAM createParameters)
{
    auto* state = static_cast<DesktopState*>(reinterpret_cast<CREATESTRUCTW*>(createParameters)->lpCreateParams);
    state->mainWindow = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
}

void onCreate(DesktopState& state)
{
    publishEffects(state);
    SetTimer(state.mainWindow, reconcileTimerId, reconcileTimerPeriod, nullptr);
}

} // namespace

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_NCCREATE) {
        attachState(window, lParam);
        return DefWindowProcW(window, message, wParam, lParam);
    }
    DesktopState* state = stateOf(window);
    if (!state) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_CREATE:
        try {
            onCreate(*state);
        } catch (...) {
            // Creation fails; start-up reports it.
            return -1;
        }
        return 0;
    case WM_CLOSE:
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        KillTimer(window, reconcileTimerId);
        KillTimer(window, animationTimerId);
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace orvalin
