#include "devhost/capture_border.h"

#include "devhost/bands.h"
#include "devhost/capture_clock.h"
#include "devhost/devhost.h"
#include "devhost/window_queries.h"

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace orvalin::devhost {

// Between the constructor and the border's thread, and the clock's client.
struct ShownBorder {
    std::mutex mutex;
    std::condition_variable ready;
    bool started = false; // the window is made and placed, or could not be made
    HWND window = nullptr;
    std::atomic<bool> followPending{false};
    std::atomic<bool> ended{false};
};

namespace {

// Posted to the border's window and taken by its thread's loop, never dispatched.
constexpr UINT followMessage = WM_APP;
constexpr UINT endMessage = WM_APP + 1;
constexpr UINT placementFlags = SWP_NOACTIVATE | SWP_NOOWNERZORDER;

LRESULT CALLBACK borderProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_CLOSE: // only its own thread ends it
    case WM_SYSCOMMAND:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

ATOM borderClass()
{
    static const ATOM atom = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = borderProcedure;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hbrBackground = CreateSolidBrush(captureBorderColour);
        description.lpszClassName = L"OrvalinCaptureBorder";
        return RegisterClassW(&description);
    }();
    return atom;
}

HWND createBorderWindow()
{
    const HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                        MAKEINTATOM(borderClass()), L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window) {
        SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);
        excludeFromCapture(window);
    }
    return window;
}

// Where the border goes now; false while the window is not on the screen.
bool areaOf(const CapturedPlace& place, RECT& area)
{
    if (place.window) {
        return IsWindowVisible(place.window) && !IsIconic(place.window) && frameBounds(place.window, area);
    }
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (!GetMonitorInfoW(place.monitor, &info)) {
        return false;
    }
    area = info.rcMonitor;
    return true;
}

// The border's ring, in its window's own coordinates; the window takes it over.
void shape(HWND border, SIZE size)
{
    const HRGN ring = CreateRectRgn(0, 0, size.cx, size.cy);
    const HRGN inside = CreateRectRgn(captureBorderWidth, captureBorderWidth, size.cx - captureBorderWidth,
                                      size.cy - captureBorderWidth);
    CombineRgn(ring, ring, inside, RGN_DIFF);
    DeleteObject(inside);
    SetWindowRgn(border, ring, TRUE);
}

// The system draws the border over the window's picture, so above the windows excluded
// from capture that lie directly above the window (a capturing program's overlay) too:
// the highest of them, or the window.
HWND highestCovered(HWND border, HWND window)
{
    HWND highest = window;
    for (HWND above = GetWindow(window, GW_HWNDPREV);
         above && (above == border || displayAffinityOf(above) == WDA_EXCLUDEFROMCAPTURE);
         above = GetWindow(above, GW_HWNDPREV)) {
        if (above != border) {
            highest = above;
        }
    }
    return highest;
}

// Directly above the captured window in its band: null when the border is there already.
HWND insertAfterForWindow(HWND border, HWND window)
{
    const bool topmost = isTopmost(window);
    if (isTopmost(border) && !topmost) {
        SetWindowPos(border, HWND_NOTOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | placementFlags);
    }
    const HWND above = GetWindow(highestCovered(border, window), GW_HWNDPREV);
    if (above == border && isTopmost(border) == topmost) {
        return nullptr;
    }
    if (!above || above == border || isTopmost(above) != topmost) {
        return topmost ? HWND_TOPMOST : HWND_TOP;
    }
    return above;
}

// A monitor's border lies above every window.
HWND insertAfterForMonitor(HWND border)
{
    return isTopmost(border) && isTopOfItsBand(border) ? nullptr : HWND_TOPMOST;
}

void follow(HWND border, const CapturedPlace& place, SIZE& shaped)
{
    RECT area{};
    if (!areaOf(place, area)) {
        if (IsWindowVisible(border)) {
            SetWindowPos(border, nullptr, 0, 0, 0, 0,
                         SWP_HIDEWINDOW | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | placementFlags);
        }
        return;
    }
    const SIZE size{area.right - area.left, area.bottom - area.top};
    if (size.cx != shaped.cx || size.cy != shaped.cy) {
        shape(border, size);
        shaped = size;
    }
    const HWND after = place.window ? insertAfterForWindow(border, place.window) : insertAfterForMonitor(border);
    RECT bounds{};
    if (!after && IsWindowVisible(border) && GetWindowRect(border, &bounds) && EqualRect(&bounds, &area)) {
        return;
    }
    const UINT flags = placementFlags | SWP_SHOWWINDOW | (after ? 0 : SWP_NOZORDER);
    setWindowPos(border, after, area.left, area.top, size.cx, size.cy, flags);
}

void run(CapturedPlace place, ShownBorder& shown)
{
    const HWND window = createBorderWindow();
    SIZE shaped{};
    if (window) {
        follow(window, place, shaped);
    }
    {
        const std::lock_guard lock(shown.mutex);
        shown.window = window;
        shown.started = true;
    }
    shown.ready.notify_all();
    if (!window) {
        return;
    }
    MSG message{};
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        if (message.hwnd == window && message.message == endMessage) {
            break;
        }
        if (message.hwnd == window && message.message == followMessage) {
            shown.followPending.store(false);
            follow(window, place, shaped);
            continue;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    DestroyWindow(window);
}

} // namespace

// Shown before the constructor returns, so before the session's first frame.
CaptureBorder::CaptureBorder(CapturedPlace place) : shown_(std::make_shared<ShownBorder>())
{
    thread_ = std::thread([place, shown = shown_] { run(place, *shown); });
    HWND window = nullptr;
    {
        std::unique_lock lock(shown_->mutex);
        shown_->ready.wait(lock, [&] { return shown_->started; });
        window = shown_->window;
    }
    if (!window) {
        return;
    }
    // One follow waits at a time, however late the border's thread is.
    runAtEveryVerticalBlank([window, shown = shown_](int64_t) {
        if (shown->ended.load()) {
            return false;
        }
        if (!shown->followPending.exchange(true)) {
            PostMessageW(window, followMessage, 0, 0);
        }
        return true;
    });
}

// Gone from the display when this returns.
CaptureBorder::~CaptureBorder()
{
    shown_->ended.store(true);
    if (shown_->window) {
        PostMessageW(shown_->window, endMessage, 0, 0);
    }
    thread_.join();
}

} // namespace orvalin::devhost
