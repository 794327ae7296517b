#pragma once

// The one model of the program: targets, effect settings, page and selection, and
// the view state of the main window.

#include "app/handle.h"
#include "desktop/effects.h"

#include <windows.h>
#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace orvalin {

enum Page : int32_t {
    TargetsPage = 0,
    AddWindowPage = 1,
    AddRegionPage = 2,
    EffectsPage = 3,
    OverlayPage = 4, // never shown: its sidebar entry switches the overlay
    SettingsPage = 5,
};

// The sidebar entries, in order.
inline constexpr std::array<Page, 6> pageIds{
    TargetsPage, AddWindowPage, AddRegionPage, EffectsPage, OverlayPage, SettingsPage};
inline constexpr std::array<const wchar_t*, 6> pageNames{
    L"Targets", L"Add window", L"Add region", L"Effects", L"Overlay", L"Settings"};

// The system-wide shortcuts (shortcuts.h); also their hot-key ids.
enum Shortcut : int32_t {
    DimShortcut = 0,     // adds or removes the foreground window
    OverlayShortcut = 1, // the overlay switch
};
inline constexpr size_t shortcutCount = 2;

// One row of the targets list. A worker holds a pointer to it from its start until
// it has been joined, so targets are never moved.
struct Target {
    HWND window = nullptr; // null for a desktop region
    RECT region{};         // virtual-screen pixels; all zero for a window
    DWORD processId = 0;
    std::wstring name;
    bool enabled = true;
    bool removed = false;
    bool failed = false;
    bool minimized = false;
    UniqueHandle stopEvent; // manual reset: the worker must stop
    UniqueHandle wakeEvent; // auto reset: the effect settings changed
    UniqueHandle displayEvent; // auto reset: the display layout changed
    std::atomic<bool> workerExited{false}; // the worker thread's last write
    // Set by the worker while it starts again after its graphics device was lost: the
    // one thing it tells its row while it runs.
    mutable std::atomic<bool> workerRestarting{false};
    bool restarting = false; // workerRestarting as the last reconcile pass read it
    std::thread worker;
    std::wstring errorText; // written by the worker before workerExited
};

using WorkerEntry = void (*)(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
                             EffectSettings& sharedEffects, HWND mainWindow);

struct WindowCandidate {
    HWND window;
    std::wstring title;
};

// A left-button press on the main window: the first half of a possible double click.
struct PointerPress {
    DWORD time = 0;           // message time
    POINT screen{};           // screen pixels
    HWND candidate = nullptr; // the window-list entry it landed on, or null
};

// The full-screen picker window and its drag state; main thread only.
struct PickerState {
    // The open picker, or null. Set by startPicker and cleared by closePicker only,
    // before its destruction: no message another program can send changes it.
    HWND window = nullptr;
    POINT anchor{};        // screen position where the left button went down
    POINT cursor{};        // latest screen position of the pointer
    bool dragging = false; // the button went down on the picker and is still down
    bool picksWindow = false; // title-bar mode; otherwise region mode
    // The main window's press before the picker opened, until the picker's first press:
    // that press may be the second half of a double click on the opening button.
    std::optional<PointerPress> openingPress;
};

namespace automation {
class Host;
}

struct DesktopState {
    DesktopState(HINSTANCE instance, WorkerEntry workerEntry);
    ~DesktopState();
    DesktopState(const DesktopState&) = delete;
    DesktopState& operator=(const DesktopState&) = delete;

    HINSTANCE instance;
    WorkerEntry workerEntry;
    HWND mainWindow = nullptr;
    bool mainWindowCreated = false; // its WM_CREATE succeeded, so its WM_DESTROY ends the loop
    PickerState picker;
    // The picker message the program's own picker is sending right now, or 0.
    UINT pickerMessageInFlight = 0;
    HWND previewWindow = nullptr;
    HWND previewSubject = nullptr;
    DWORD previewSubjectProcessId = 0;
    std::vector<WindowCandidate> candidates;
    std::wstring statusText;
    int32_t selectedCandidate = -1;
    int32_t candidateScroll = 0;
    int32_t wheelRemainder = 0;
    int32_t hoveredItem = -1;
    int32_t pressedItem = -1;
    std::optional<PointerPress> lastPress; // the main window's latest left-button press
    int32_t focusedItem = 0;
    int32_t page = TargetsPage;
    bool keyboardCues = false;
    bool sidebarPinned = false;
    bool pointerOverNavigation = false;
    float sidebarWidth = 50.0f;
    float sidebarWidthFrom = 50.0f;
    float sidebarWidthTo = 50.0f;
    uint64_t sidebarAnimationStart = 0;
    uint64_t collapseDeadline = 0;
    uint64_t hintDeadline = 0;
    int32_t hintItem = -1;
    bool hintVisible = false;
    bool animationTimerActive = false;
    bool backdropActive = false;
    Microsoft::WRL::ComPtr<ID2D1Factory> d2dFactory;
    Microsoft::WRL::ComPtr<IDWriteFactory> writeFactory;
    Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> renderTarget;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> bodyFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> buttonFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> captionFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> titleFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> labelFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> headingFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> descriptionFormat;
    std::vector<std::unique_ptr<Target>> targets;
    Target* selectedTarget = nullptr;
    Target* pressedTarget = nullptr;
    Target* hoveredTarget = nullptr;
    bool pressedOnRemove = false;
    bool hoveredOnRemove = false;
    int32_t targetScroll = 0; // among the targets not removed
    int32_t nextRegionNumber = 1;
    bool listMode = false;
    bool overlayOn = true;
    bool closing = false;
    bool mainWindowTopmost = false;
    UINT windowDpi = 0; // the DPI the main window was last sized for; 0: the system DPI, as created
    std::array<bool, shortcutCount> shortcutActive{}; // registered for mainWindow, by Shortcut
    std::array<bool, shortcutCount> shortcutHeld{};   // its last press acted and is not seen let go yet
    EffectValues effects = defaultEffects;
    std::array<COLORREF, 16> customColors{};
    EffectSettings sharedEffects;
    std::shared_ptr<automation::Host> automation; // from the first UI Automation request; cut at WM_DESTROY
};

// Invalidates the whole client area without erasing; the next paint redraws it.
void repaint(const DesktopState& state);

// The state a window of the program was created with (its creation parameter, kept
// as its user data from WM_NCCREATE on), or null before that message.
DesktopState* windowState(HWND window, UINT message, LPARAM lParam);

// Copies the edit values for the workers and wakes every one of them.
void publishEffects(DesktopState& state);

// The status line is one line: carriage returns and line feeds become spaces.
void setStatus(DesktopState& state, const std::wstring& text);

// The targets list as the user sees it: targets not removed, in list order.
int32_t visibleTargetCount(const DesktopState& state);
Target* nthVisibleTarget(const DesktopState& state, int32_t n); // null when out of range
int32_t visibleIndexOf(const DesktopState& state, const Target* target); // -1 when not listed

} // namespace orvalin
