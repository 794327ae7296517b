#pragma once

// Whether a WM_HOTKEY is a press of its shortcut: any program can post the message, and
// a system may post it again for every repeat of a held key (Wine ignores MOD_NOREPEAT).

#include <windows.h>

namespace orvalin {

// The modifiers (MOD_*) and the key are down on the keyboard now.
bool shortcutKeysDown(UINT modifiers, UINT key);

// For a WM_HOTKEY: a new press when the keys are down and the press that acted last,
// which `held` remembers until its keys are seen let go, is over.
bool isNewPress(bool& held, bool keysDown);

} // namespace orvalin
