#include "desktop/pickers.h"

#include "desktop/window_list.h"
#include "model/overlay_class.h"
#include "platform/platform.h"

#include <dwmapi.h>

#include <array>
#include <string_view>

namespace orvalin {
namespace {

constexpr wchar_t previewTitle[] = L"Orvalin window selection";
constexpr COLORREF frameColor = 0x00B0CB65;
constexpr COLORREF transparentColor = 0x00FF00FF; // the colour key: the inside shows through
constexpr int frameWidth = 4; // DIPs

bool isVisibleFrame(HWND preview)
{
    return preview && IsWindowVisible(preview);
}

// Hides the frame but keeps the subject, which may come back.
void hideFrame(const DesktopState& state)
{
    if (isVisibleFrame(state.previewWindow)) {
        ShowWindow(state.previewWindow, SW_HIDE);
    }
}

// The handle may have been reused by a window of another process.
bool isStillTheSubject(const DesktopState& state)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(state.previewSubject, &processId);
    return processId != 0 && processId == state.previewSubjectProcessId && IsWindowVisible(state.previewSubject)
        && !isCloaked(state.previewSubject);
}

// The visible frame without the invisible resize borders, where the system knows it.
bool readBounds(HWND window, RECT& bounds)
{
    if (SUCCEEDED(platform::table().dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds,
                                                          sizeof(bounds)))) {
        return true;
    }
    return GetWindowRect(window, &bounds) != FALSE;
}

// Nothing is reported: without a frame the list still works.
bool createPreviewWindow(DesktopState& state)
{
    const HWND preview = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT,
                                         previewWindowClassName, previewTitle, WS_POPUP, 0, 0, 1, 1, nullptr,
                                         nullptr, state.instance, nullptr);
    if (preview && SetLayeredWindowAttributes(preview, transparentColor, 0, LWA_COLORKEY)
        && platform::table().setWindowDisplayAffinity(preview, WDA_EXCLUDEFROMCAPTURE)) {
        state.previewWindow = preview;
        return true;
    }
    if (preview) {
        DestroyWindow(preview);
    }
    state.previewWindow = nullptr;
    state.previewSubject = nullptr;
    return false;
}

// The window above, looking past the preview itself.
HWND windowAbove(HWND window, HWND preview)
{
    const HWND above = GetWindow(window, GW_HWNDPREV);
    return above == preview ? GetWindow(preview, GW_HWNDPREV) : above;
}

bool isOverlayOfThisProcess(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    if (processId != GetCurrentProcessId()) {
        return false;
    }
    std::array<wchar_t, 64> className{};
    GetClassNameW(window, className.data(), static_cast<int>(className.size()));
    return std::wstring_view(className.data()) == overlayClassName;
}

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

// Directly above the reference window: the subject, or its running overlay.
void placeFrame(DesktopState& state, const RECT& bounds)
{
    const HWND preview = state.previewWindow;
    HWND reference = state.previewSubject;
    HWND above = windowAbove(reference, preview);
    if (above && isOverlayOfThisProcess(above)) {
        reference = above;
        above = windowAbove(reference, preview);
    }
    const bool topmostReference = isTopmost(reference);
    if (!topmostReference && isTopmost(preview)) {
        platform::table().setWindowPos(preview, HWND_NOTOPMOST, 0, 0, 0, 0,
                                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOACTIVATE | SWP_NOOWNERZORDER);
    }
    HWND insertAfter = topmostReference ? HWND_TOPMOST : HWND_TOP;
    if (above && isTopmost(above) == topmostReference) {
        insertAfter = above;
    }
    UINT flags = SWP_NOOWNERZORDER | SWP_SHOWWINDOW | SWP_NOACTIVATE;
    if (isVisibleFrame(preview) && GetWindow(preview, GW_HWNDNEXT) == reference) {
        RECT current{};
        GetWindowRect(preview, &current);
        if (EqualRect(&current, &bounds)) {
            return;
        }
        flags |= SWP_NOZORDER;
    }
    if (!platform::table().setWindowPos(preview, insertAfter, bounds.left, bounds.top, bounds.right - bounds.left,
                                        bounds.bottom - bounds.top, flags)) {
        hidePreview(state);
    }
}

void paintFrame(HWND preview)
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(preview, &paint);
    const auto brush = static_cast<HBRUSH>(GetStockObject(DC_BRUSH));
    RECT rect{};
    GetClientRect(preview, &rect);
    SetDCBrushColor(dc, frameColor);
    FillRect(dc, &rect, brush);
    const int inset = MulDiv(frameWidth, static_cast<int>(GetDpiForWindow(preview)), 96);
    InflateRect(&rect, -inset, -inset);
    if (!IsRectEmpty(&rect)) {
        SetDCBrushColor(dc, transparentColor);
        FillRect(dc, &rect, brush);
    }
    EndPaint(preview, &paint);
}

} // namespace

LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        paintFrame(window);
        return 0;
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    case WM_NCHITTEST:
        return HTTRANSPARENT; // clicks go to the window below
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

void previewCandidate(DesktopState& state, int32_t index)
{
    state.view.selectedCandidate = index;
    state.previewSubject = state.candidates.at(static_cast<size_t>(index)).window;
    state.previewSubjectProcessId = 0;
    GetWindowThreadProcessId(state.previewSubject, &state.previewSubjectProcessId);
    updatePreview(state);
}

void updatePreview(DesktopState& state)
{
    if (!state.previewSubject) {
        return;
    }
    if (!isStillTheSubject(state)) {
        hidePreview(state);
        return;
    }
    RECT bounds{};
    if (IsIconic(state.previewSubject) || !readBounds(state.previewSubject, bounds) || IsRectEmpty(&bounds)) {
        hideFrame(state);
        return;
    }
    if (!state.previewWindow && !createPreviewWindow(state)) {
        return;
    }
    placeFrame(state, bounds);
}

void hidePreview(DesktopState& state)
{
    state.previewSubject = nullptr;
    hideFrame(state);
}

} // namespace orvalin
