#include "desktop/main_window.h"

#include "base/errors.h"
#include "desktop/add_target.h"
#include "desktop/automation/automation.h"
#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/input.h"
#include "desktop/layout.h"
#include "desktop/pickers.h"
#include "desktop/render.h"
#include "desktop/shortcuts.h"
#include "desktop/sidebar_animation.h"
#include "desktop/state.h"
#include "desktop/system_messages.h"
#include "desktop/texts.h"
#include "desktop/window_list.h"

#include <dwmapi.h>

#include <algorithm>
#include <array>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

// Window attributes of newer systems than the MinGW header knows.
constexpr DWORD immersiveDarkModeAttribute = 20; // DWMWA_USE_IMMERSIVE_DARK_MODE
constexpr DWORD cornerPreferenceAttribute = 33;  // DWMWA_WINDOW_CORNER_PREFERENCE
constexpr DWORD roundCorners = 2;                // DWMWCP_ROUND
constexpr DWORD captionColorAttribute = 35;      // DWMWA_CAPTION_COLOR
constexpr DWORD backdropTypeAttribute = 38;      // DWMWA_SYSTEMBACKDROP_TYPE
constexpr DWORD noBackdrop = 1;                  // DWMSBT_NONE
constexpr DWORD transientBackdrop = 3;           // DWMSBT_TRANSIENTWINDOW

constexpr COLORREF captionColor = 0x001E1714;

constexpr wchar_t preferredFontFamily[] = L"Segoe UI Variable";
constexpr wchar_t fallbackFontFamily[] = L"Segoe UI";

struct TextFormatSpec {
    ComPtr<IDWriteTextFormat> DrawingResources::*member;
    float size; // DIPs
    DWRITE_FONT_WEIGHT weight;
    bool centred;
};

// In order of creation.
constexpr std::array<TextFormatSpec, 7> textFormats{{
    {&DrawingResources::bodyFormat, 14, DWRITE_FONT_WEIGHT_REGULAR, false},
    {&DrawingResources::buttonFormat, 14, DWRITE_FONT_WEIGHT_SEMI_BOLD, true},
    {&DrawingResources::captionFormat, 12, DWRITE_FONT_WEIGHT_REGULAR, false},
    {&DrawingResources::titleFormat, 25, DWRITE_FONT_WEIGHT_SEMI_BOLD, false},
    {&DrawingResources::labelFormat, 14, DWRITE_FONT_WEIGHT_SEMI_BOLD, false},
    {&DrawingResources::headingFormat, 18, DWRITE_FONT_WEIGHT_SEMI_BOLD, true},
    {&DrawingResources::descriptionFormat, 14, DWRITE_FONT_WEIGHT_REGULAR, true},
}};

template <typename Value>
HRESULT setWindowAttribute(HWND window, DWORD attribute, Value value)
{
    return DwmSetWindowAttribute(window, attribute, &value, sizeof(value));
}

// A refused backdrop is no error: it only selects the opaque look.
void applyWindowFrame(DesktopState& state)
{
    const HWND window = state.mainWindow;
    setWindowAttribute(window, immersiveDarkModeAttribute, BOOL{TRUE});
    setWindowAttribute(window, captionColorAttribute, captionColor);
    setWindowAttribute(window, cornerPreferenceAttribute, roundCorners);
    const MARGINS wholeWindow{-1, -1, -1, -1};
    state.backdropActive = SUCCEEDED(setWindowAttribute(window, backdropTypeAttribute, transientBackdrop))
        && SUCCEEDED(DwmExtendFrameIntoClientArea(window, &wholeWindow));
    if (!state.backdropActive) {
        setWindowAttribute(window, backdropTypeAttribute, noBackdrop);
        const MARGINS noFrame{};
        DwmExtendFrameIntoClientArea(window, &noFrame);
    }
    repaint(state);
}

const wchar_t* chooseFontFamily(IDWriteFontCollection& fonts)
{
    UINT32 index = 0;
    BOOL exists = FALSE;
    checkHresult(fonts.FindFamilyName(preferredFontFamily, &index, &exists));
    return exists ? preferredFontFamily : fallbackFontFamily;
}

// One line, centred vertically, cut with an ellipsis.
ComPtr<IDWriteTextFormat> createTextFormat(IDWriteFactory& factory, IDWriteFontCollection& fonts,
                                           const wchar_t* family, const TextFormatSpec& spec)
{
    ComPtr<IDWriteTextFormat> format;
    checkHresult(factory.CreateTextFormat(family, &fonts, spec.weight, DWRITE_FONT_STYLE_NORMAL,
                                          DWRITE_FONT_STRETCH_NORMAL, spec.size, L"", &format));
    format->SetParagraphAlignment(DWRITE_PARAGRAPH_ALIGNMENT_CENTER);
    format->SetWordWrapping(DWRITE_WORD_WRAPPING_NO_WRAP);
    ComPtr<IDWriteInlineObject> ellipsis;
    checkHresult(factory.CreateEllipsisTrimmingSign(format.Get(), &ellipsis));
    const DWRITE_TRIMMING trimming{DWRITE_TRIMMING_GRANULARITY_CHARACTER, 0, 0};
    format->SetTrimming(&trimming, ellipsis.Get());
    if (spec.centred) {
        format->SetTextAlignment(DWRITE_TEXT_ALIGNMENT_CENTER);
    }
    return format;
}

void createDeviceIndependentResources(DesktopState& state)
{
    applyWindowFrame(state);
    checkHresult(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, __uuidof(ID2D1Factory), nullptr,
                                   reinterpret_cast<void**>(state.drawing.d2dFactory.ReleaseAndGetAddressOf())));
    checkHresult(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                     reinterpret_cast<IUnknown**>(state.drawing.writeFactory.ReleaseAndGetAddressOf())));
    ComPtr<IDWriteFontCollection> fonts;
    checkHresult(state.drawing.writeFactory->GetSystemFontCollection(&fonts, FALSE));
    const wchar_t* family = chooseFontFamily(*fonts.Get());
    for (const TextFormatSpec& spec : textFormats) {
        state.drawing.*spec.member = createTextFormat(*state.drawing.writeFactory.Get(), *fonts.Get(), family, spec);
    }
    publishEffects(state);
    refreshWindowList(state);
    checkWin32(SetTimer(state.mainWindow, reconcileTimerId, reconcileTimerPeriod, nullptr));
}

// The window is destroyed by the reconcile pass that finds no worker running.
void onClose(DesktopState& state)
{
    state.closing = true;
    hidePreview(state);
    if (state.picker.window) {
        SendMessageW(state.picker.window, WM_CLOSE, 0, 0);
    }
    setStatus(state, texts::closing);
    reconcileTargets(state);
}

void onSize(DesktopState& state, WPARAM kind)
{
    if (kind == SIZE_MINIMIZED) {
        return;
    }
    state.view.candidateScroll = std::min(state.view.candidateScroll, maxCandidateScroll(state));
    state.view.targetScroll = std::min(state.view.targetScroll, maxTargetScroll(state));
    repaint(state);
}

void onActivate(DesktopState& state, WPARAM activation)
{
    if (LOWORD(activation) != WA_INACTIVE) {
        if (!state.closing && state.view.listMode) {
            refreshWindowList(state);
        }
        return;
    }
    hidePreview(state);
    state.view.hoveredItem = noCommand;
    updateSidebarHover(state, false, noCommand);
}

void onMinMaxInfo(HWND window, LPARAM info)
{
    const UINT dpi = GetDpiForWindow(window);
    RECT rect{0, 0, MulDiv(static_cast<int>(minimumClientWidth), static_cast<int>(dpi), 96),
              MulDiv(static_cast<int>(minimumClientHeight), static_cast<int>(dpi), 96)};
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    reinterpret_cast<MINMAXINFO*>(info)->ptMinTrackSize = {rect.right - rect.left, rect.bottom - rect.top};
}

void onTimer(DesktopState& state, WPARAM timer)
{
    if (timer == animationTimerId) {
        stepSidebarAnimation(state);
        return;
    }
    if (timer == shortcutReleaseTimerId) {
        return; // its message alone does the work
    }
    reconcileTargets(state);
    updatePreview(state);
}

void onRegionPicked(DesktopState& state, LPARAM region)
{
    // Read only what the picker itself handed over.
    if (!state.closing && acceptPickerMessage(state, RegionPickedMessage)) {
        addTarget(state, AddRequest{nullptr, *reinterpret_cast<const RECT*>(region)});
    }
}

void onWindowPicked(DesktopState& state, WPARAM window)
{
    if (state.closing || !acceptPickerMessage(state, WindowPickedMessage)) {
        return;
    }
    if (window) {
        addTarget(state, AddRequest{reinterpret_cast<HWND>(window), {}});
    } else {
        setStatus(state, texts::noWindowPicked);
    }
}

void paint(DesktopState& state, HWND window)
{
    PAINTSTRUCT paintStruct{};
    const HDC dc = BeginPaint(window, &paintStruct);
    try {
        renderWindow(state, dc);
    } catch (...) {
        // A failed paint shows nothing new; the window stays as it was.
    }
    EndPaint(window, &paintStruct);
}

LRESULT handleMessage(DesktopState& state, HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_DESTROY:
        // A window being destroyed has left the screen: this one was sent by some other program.
        if (IsWindowVisible(window)) {
            return 0;
        }
        disconnectAutomation(state);
        unregisterShortcuts(state);
        KillTimer(window, reconcileTimerId);
        KillTimer(window, animationTimerId);
        KillTimer(window, shortcutReleaseTimerId);
        // A refused creation is destroyed before start-up's error box: that box must stay.
        if (state.mainWindowCreated) {
            PostQuitMessage(0);
        }
        return 0;
    case WM_SIZE:
        onSize(state, wParam);
        return 0;
    case WM_ACTIVATE:
        onActivate(state, wParam);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        updateSidebarHover(state, state.view.pointerOverNavigation, noCommand);
        repaint(state);
        return 0;
    case WM_CLOSE:
        onClose(state);
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_GETOBJECT:
        return answerGetObject(state, wParam, lParam);
    case WM_GETMINMAXINFO:
        onMinMaxInfo(window, lParam);
        return 0;
    case WM_KEYDOWN:
        if (!state.closing) {
            onKeyDown(state, wParam);
        }
        return 0;
    case WM_TIMER:
        onTimer(state, wParam);
        return 0;
    case WM_MOUSEMOVE:
        onPointerMove(state, lParam);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        onPointerDown(state, lParam, message == WM_LBUTTONDBLCLK);
        return 0;
    case WM_LBUTTONUP:
        onPointerUp(state, lParam);
        return 0;
    case WM_MOUSEWHEEL:
        onWheel(state, wParam, lParam);
        return 0;
    case WM_CAPTURECHANGED:
        onCaptureChanged(state);
        return 0;
    case WM_MOUSELEAVE:
        onMouseLeave(state);
        return 0;
    case WM_DPICHANGED:
        applyDpiChange(state, wParam, lParam);
        return 0;
    case WM_DISPLAYCHANGE:
        announceDisplayChange(state);
        return 0;
    case WM_DWMCOMPOSITIONCHANGED:
        applyWindowFrame(state);
        return 0;
    case RegionPickedMessage:
        onRegionPicked(state, lParam);
        return 0;
    case WindowPickedMessage:
        onWindowPicked(state, wParam);
        return 0;
    case WM_HOTKEY:
        runShortcut(state, wParam);
        return 0;
    case PickerClosedMessage:
        if (!state.closing) {
            setStatus(state, L"");
        }
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

} // namespace

LRESULT CALLBACK mainWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    DesktopState* state = windowState(window, message, lParam);
    if (!state) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    if (message == WM_NCCREATE) {
        state->mainWindow = window;
        return DefWindowProcW(window, message, wParam, lParam);
    }
    watchShortcutReleases(*state);
    switch (message) {
    case WM_CREATE:
        try {
            createDeviceIndependentResources(*state);
            registerShortcuts(*state);
            state->mainWindowCreated = true;
        } catch (...) {
            // Creation fails; start-up reports it.
            return -1;
        }
        return 0;
    case WM_PAINT:
        paint(*state, window);
        return 0;
    default:
        if (runAutomationCall(*state, message, lParam)) {
            return 0;
        }
        try {
            const LRESULT result = handleMessage(*state, window, message, wParam, lParam);
            announceAutomationChanges(*state);
            return result;
        } catch (...) {
            // Every other failure ends here, as one line in the window.
            setStatus(*state, texts::operationFailed);
            return 0;
        }
    }
}

} // namespace orvalin
