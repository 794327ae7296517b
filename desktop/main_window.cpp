#include "desktop/main_window.h"

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/pickers.h"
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

constexpr wchar_t closingText[] = L"Closing Orvalin\u2026";
constexpr wchar_t operationFailedText[] = L"Orvalin could not complete the operation.";

void onCreate(DesktopState& state)
{
    publishEffects(state);
    SetTimer(state.mainWindow, reconcileTimerId, reconcileTimerPeriod, nullptr);
}

// The window is destroyed by the reconcile pass that finds no worker running.
void onClose(DesktopState& state)
{
    state.closing = true;
    hidePreview(state);
    setStatus(state, closingText);
    reconcileTargets(state);
}

void onTimer(DesktopState& state, WPARAM timer)
{
    if (timer == reconcileTimerId) {
        reconcileTargets(state);
        updatePreview(state);
    }
}

LRESULT handleMessage(DesktopState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_CLOSE:
        onClose(state);
        return 0;
    case WM_TIMER:
        onTimer(state, wParam);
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
    default:
        try {
            return handleMessage(*state, window, message, wParam, lParam);
        } catch (...) {
            // Every other failure ends here, as one line in the window.
            setStatus(*state, operationFailedText);
            return 0;
        }
    }
}

} // namespace orvalin
