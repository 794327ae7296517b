#include "desktop/pickers.h"

#include "base/errors.h"
#include "base/screen_rects.h"
#include "desktop/commands.h"
#include "desktop/region_picker.h"
#include "desktop/texts.h"
#include "desktop/window_list.h"
#include "platform/platform.h"

#include <windowsx.h>

#include <cstdlib>
#include <utility>

namespace orvalin {
namespace {

struct PickerMode {
    const wchar_t* title;
    BYTE alpha;
    const wchar_t* prompt;
};

// Alpha 1 is practically invisible, yet the window still takes every click; 120 dims the screen.
constexpr PickerMode titleBarMode{L"Click a title bar or press Esc", 1, texts::pickWindowPrompt};
constexpr PickerMode regionMode{L"Drag a region or press Esc", 120, texts::pickRegionPrompt};

// A hung application is given up on at once, a slow one after this long.
constexpr UINT hitTestTimeoutMs = 75;
// A title bar drawn inside the client area lies within this many DIPs of its top.
constexpr int clientTitleBarHeight = 44;

// The candidate's own hit test decides; a client-area press counts near the top only.
bool hasTitleBarAt(HWND candidate, POINT point)
{
    DWORD_PTR hit = 0;
    if (!SendMessageTimeoutW(candidate, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y),
                             SMTO_BLOCK | SMTO_ABORTIFHUNG, hitTestTimeoutMs, &hit)) {
        return false;
    }
    if (hit == HTCAPTION) {
        return true;
    }
    if (hit != HTCLIENT) {
        return false;
    }
    // Compared on screen: a mirrored window's client x runs the other way.
    const std::optional<RECT> client = clientRectOnScreen(candidate);
    const int titleBarHeight = MulDiv(clientTitleBarHeight, static_cast<int>(GetDpiForWindow(candidate)), 96);
    return client && PtInRect(&*client, point) && point.y < client->top + titleBarHeight;
}

// The top-level window whose title bar is at the point, or null.
HWND windowWithTitleBarAt(POINT point)
{
    const HWND candidate = GetAncestor(WindowFromPoint(point), GA_ROOT);
    if (describeCandidate(candidate).empty()) {
        return nullptr;
    }
    return hasTitleBarAt(candidate, point) ? candidate : nullptr;
}

// Where the button was when the message was made, not where the pointer has gone since.
POINT screenPoint(HWND window, LPARAM position)
{
    POINT point{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ClientToScreen(window, &point);
    return point;
}

// By the system's double-click time and rectangle, counted from the first press.
bool completesDoubleClick(const PointerPress& first, DWORD time, POINT screen)
{
    // Unsigned: a press from before the first one is not its second half.
    return time - first.time <= GetDoubleClickTime()
        && std::abs(screen.x - first.screen.x) <= GetSystemMetrics(SM_CXDOUBLECLK) / 2
        && std::abs(screen.y - first.screen.y) <= GetSystemMetrics(SM_CYDOUBLECLK) / 2;
}

void onPress(PickerState& picker, HWND window, LPARAM position)
{
    const POINT anchor = screenPoint(window, position);
    // The second click of a double click on the opening button is no click on the screen.
    const std::optional<PointerPress> opening = std::exchange(picker.openingPress, std::nullopt);
    if (opening && completesDoubleClick(*opening, static_cast<DWORD>(GetMessageTime()), anchor)) {
        return;
    }
    picker.anchor = picker.cursor = anchor;
    picker.dragging = true;
    SetCapture(window);
}

// The picker is destroyed before anything looks at the screen, so it is never the
// window found under the press.
void onRelease(DesktopState& state, HWND window, LPARAM position)
{
    PickerState& picker = state.picker;
    if (!picker.dragging) {
        return;
    }
    picker.dragging = false;
    const HWND owner = GetWindow(window, GW_OWNER);
    picker.cursor = screenPoint(window, position);
    ReleaseCapture();
    closePicker(state, window);
    if (!picker.picksWindow) {
        finishRegion(state, owner);
        return;
    }
    // The window under the press, not under the release.
    const HWND picked = windowWithTitleBarAt(picker.anchor);
    sendPickerMessage(state, owner, WindowPickedMessage, reinterpret_cast<WPARAM>(picked), 0);
}

LRESULT handleMessage(DesktopState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    PickerState& picker = state.picker;
    // Before its creation returns and from its close on, the window is not the open picker.
    if (window != picker.window) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            break;
        }
        closePicker(state, window);
        return 0;
    case WM_CLOSE:
    case WM_DISPLAYCHANGE: // a changed display layout ends picking
        closePicker(state, window);
        return 0;
    case WM_KEYDOWN:
        if (wParam != VK_ESCAPE) {
            break;
        }
        closePicker(state, window);
        return 0;
    // Minimised or disabled by another program, it would take no Esc, or no click.
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED) {
            closePicker(state, window);
        }
        return 0;
    case WM_ENABLE:
        if (!wParam) {
            closePicker(state, window);
        }
        return 0;
    case WM_LBUTTONDOWN:
        onPress(picker, window, lParam);
        return 0;
    case WM_MOUSEMOVE:
        trackRegion(picker, window);
        return 0;
    case WM_PAINT:
        paintPicker(picker, window);
        return 0;
    case WM_LBUTTONUP:
        onRelease(state, window, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        // Lost capture cancels the pick.
        if (picker.dragging) {
            closePicker(state, window);
        }
        return 0;
    default:
        break;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace

LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DesktopState* state = windowState(window, message, lParam);
    if (!state || message == WM_NCCREATE) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    return handleMessage(*state, window, message, wParam, lParam);
}

void startPicker(DesktopState& state, bool picksWindow)
{
    if (state.picker.window) {
        return;
    }
    hidePreview(state);
    state.picker = PickerState{};
    state.picker.picksWindow = picksWindow;
    state.picker.openingPress = state.view.lastPress;
    const PickerMode& mode = picksWindow ? titleBarMode : regionMode;
    const HWND window = checkWin32(state.picker.window = CreateWindowExW(
        WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST, pickerWindowClassName, mode.title, WS_POPUP,
        GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
        GetSystemMetrics(SM_CXVIRTUALSCREEN), GetSystemMetrics(SM_CYVIRTUALSCREEN), state.mainWindow, nullptr,
        state.instance, &state));
    if (!SetLayeredWindowAttributes(window, 0, mode.alpha, LWA_ALPHA)
        || !platform::table().setWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE)) {
        // The owner hears of the close before the error is raised.
        const DWORD code = GetLastError();
        closePicker(state, window);
        raiseHresult(hresultFromLastError(code));
    }
    setStatus(state, mode.prompt);
    ShowWindow(window, SW_SHOW);
    // Showing it may already have closed it (it lost the activation).
    if (state.picker.window) {
        SetFocus(state.picker.window); // so that Esc reaches it
    }
}

void closePicker(DesktopState& state, HWND window)
{
    PickerState& picker = state.picker;
    // Once: the messages of its own destruction find it closed already.
    if (window != picker.window) {
        return;
    }
    picker.window = nullptr;
    picker.dragging = false;
    const HWND owner = GetWindow(window, GW_OWNER);
    DestroyWindow(window);
    sendPickerMessage(state, owner, PickerClosedMessage, 0, 0);
}

LRESULT sendPickerMessage(DesktopState& state, HWND owner, UINT message, WPARAM wParam, LPARAM lParam)
{
    state.pickerMessageInFlight = message;
    const LRESULT result = SendMessageW(owner, message, wParam, lParam);
    state.pickerMessageInFlight = 0;
    return result;
}

bool acceptPickerMessage(DesktopState& state, UINT message)
{
    // A message sent from another thread or process, or a posted one, finds no send in flight.
    if (InSendMessage() || state.pickerMessageInFlight != message) {
        return false;
    }
    state.pickerMessageInFlight = 0;
    return true;
}

} // namespace orvalin
