#pragma once

// The main window's state: its targets, effect settings, the windows it made and the
// status line; with its view state and drawing resources beside it.

#include "desktop/drawing_resources.h"
#include "desktop/view_state.h"
#include "model/effects.h"
#include "model/target.h"

#include <windows.h>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace orvalin {

// The system-wide shortcuts (shortcuts.h); also their hot-key ids.
enum Shortcut : int32_t {
    DimShortcut = 0,     // adds or removes the foreground window
    OverlayShortcut = 1, // the overlay switch
};
inline constexpr size_t shortcutCount = 2;

struct WindowCandidate {
    HWND window;
    std::wstring title;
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
    bool backdropActive = false;
    std::vector<std::unique_ptr<Target>> targets;
    int32_t nextRegionNumber = 1;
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
    ViewState view;
    DrawingResources drawing;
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
