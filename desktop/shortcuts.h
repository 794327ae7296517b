#pragma once

// The system-wide shortcuts of the main window: held for the window's life, each a
// way to one of the existing operations from any program.

#include "desktop/state.h"
#include "desktop/texts.h"

#include <windows.h>

#include <array>

namespace orvalin {

class Canvas;

struct ShortcutSpec {
    UINT modifiers; // MOD_* without MOD_NOREPEAT
    UINT key;       // virtual key
    const wchar_t* name;
    const wchar_t* description;
};

// By Shortcut. Three modifiers: the Win+Shift letters are taken by the system and by
// tools run beside this one.
inline constexpr std::array<ShortcutSpec, shortcutCount> shortcutSpecs{{
    {MOD_WIN | MOD_CONTROL | MOD_SHIFT, 'D', texts::dimShortcut, texts::dimShortcutDescription},
    {MOD_WIN | MOD_CONTROL | MOD_SHIFT, 'O', texts::overlayShortcut, texts::overlayShortcutDescription},
}};

// For the main window once it exists. A shortcut held elsewhere is named once in the
// status line and not tried again.
void registerShortcuts(DesktopState& state);

// When the main window is destroyed.
void unregisterShortcuts(DesktopState& state);

// WM_HOTKEY: its id. Acts only for a new press of the keys, and not while the window
// closes.
void runShortcut(DesktopState& state, WPARAM id);

// At every message of the main window: a press that acted ends once its keys are let
// go, so that the next press acts. While one is held, the release timer brings a
// message every few milliseconds; it stops with the last.
void watchShortcutReleases(DesktopState& state);

// The Settings page's list of the shortcuts and whether each is active.
void drawShortcuts(const Canvas& canvas);

} // namespace orvalin
