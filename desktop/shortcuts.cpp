#include "desktop/shortcuts.h"

#include "base/errors.h"
#include "desktop/add_target.h"
#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/main_window.h"
#include "desktop/shortcut_press.h"

#include <algorithm>
#include <string>

namespace orvalin {
namespace {

Target* listedTarget(const DesktopState& state, HWND window)
{
    for (const auto& target : state.targets) {
        if (!target->removed && target->window == window) {
            return target.get();
        }
    }
    return nullptr;
}

// As if the window had been picked; a second press on the same window undoes the first.
void toggleForegroundWindow(DesktopState& state)
{
    const HWND window = GetForegroundWindow();
    if (!window) {
        setStatus(state, texts::noWindowPicked); // what a pick that found no window says
        return;
    }
    if (Target* target = listedTarget(state, window)) {
        toggleTarget(state, target, true);
        return;
    }
    addTarget(state, AddRequest{window, {}});
}

} // namespace

void registerShortcuts(DesktopState& state)
{
    std::wstring taken;
    size_t takenCount = 0;
    for (size_t id = 0; id < shortcutCount; ++id) {
        const ShortcutSpec& spec = shortcutSpecs[id];
        state.shortcutActive[id] = RegisterHotKey(state.mainWindow, static_cast<int>(id),
                                                  spec.modifiers | MOD_NOREPEAT, spec.key) != FALSE;
        if (!state.shortcutActive[id]) {
            taken += (takenCount++ == 0 ? L"" : texts::shortcutNamesJoin);
            taken += spec.name;
        }
    }
    if (takenCount != 0) {
        setStatus(state, taken + (takenCount == 1 ? texts::oneShortcutTaken : texts::shortcutsTaken));
    }
}

void unregisterShortcuts(DesktopState& state)
{
    for (size_t id = 0; id < shortcutCount; ++id) {
        if (state.shortcutActive[id]) {
            UnregisterHotKey(state.mainWindow, static_cast<int>(id));
            state.shortcutActive[id] = false;
        }
    }
}

void runShortcut(DesktopState& state, WPARAM id)
{
    if (state.closing || id >= shortcutCount) { // the system's own hot-key ids
        return;
    }
    const ShortcutSpec& spec = shortcutSpecs[id];
    if (!isNewPress(state.shortcutHeld[id], shortcutKeysDown(spec.modifiers, spec.key))) {
        return;
    }
    checkWin32(SetTimer(state.mainWindow, shortcutReleaseTimerId, shortcutReleaseTimerPeriod, nullptr));
    switch (id) {
    case DimShortcut:
        toggleForegroundWindow(state);
        break;
    case OverlayShortcut:
        executeCommand(state, NavOverlay);
        break;
    }
}

void watchShortcutReleases(DesktopState& state)
{
    const auto anyHeld = [&] {
        return std::find(state.shortcutHeld.begin(), state.shortcutHeld.end(), true) != state.shortcutHeld.end();
    };
    if (!anyHeld()) {
        return;
    }
    for (size_t id = 0; id < shortcutCount; ++id) {
        const ShortcutSpec& spec = shortcutSpecs[id];
        state.shortcutHeld[id] = state.shortcutHeld[id] && shortcutKeysDown(spec.modifiers, spec.key);
    }
    if (!anyHeld()) {
        KillTimer(state.mainWindow, shortcutReleaseTimerId);
    }
}

} // namespace orvalin
