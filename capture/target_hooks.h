#pragma once

// The target window's move/size and restore events, and the activations and restacks of
// its thread's windows, as WinEvent hooks of the worker thread report them.

#include <windows.h>

namespace orvalin {

// One per worker, owned by its frame loop; the hooks' callback runs on the worker's
// thread while it pumps messages, so nothing here needs a lock.
struct HookState {
    HWND target = nullptr; // null for a region target
    HWINEVENTHOOK moveSizeHook = nullptr;
    HWINEVENTHOOK minimizeEndHook = nullptr;
    HWINEVENTHOOK foregroundHook = nullptr;
    HWINEVENTHOOK reorderHook = nullptr;
    bool moveSizing = false;     // the user is moving or sizing the target
    bool restorePending = false; // the target left the minimised state; not handled yet
    bool restacked = false;      // the target's thread was activated or restacked; not placed since
};

// The worker's record while its frame loop runs, else null; keeps workers apart.
extern thread_local HookState* currentHooks;

// Window targets only; a hook that cannot be installed stays null.
void installTargetHooks(HookState& hooks);
void removeTargetHooks(HookState& hooks);

void CALLBACK onTargetWinEvent(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                               DWORD eventThread, DWORD eventTime);

} // namespace orvalin
