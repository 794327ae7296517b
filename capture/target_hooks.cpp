#include "capture/target_hooks.h"

#include "platform/platform.h"

#include <initializer_list>

namespace orvalin {
namespace {

HWINEVENTHOOK hookThread(DWORD eventMin, DWORD eventMax, DWORD threadId)
{
    return platform::table().setWinEventHook(eventMin, eventMax, nullptr, onTargetWinEvent, 0, threadId,
                                             WINEVENT_OUTOFCONTEXT);
}

} // namespace

thread_local HookState* currentHooks = nullptr;

void installTargetHooks(HookState& hooks)
{
    if (!hooks.target) {
        return;
    }
    const DWORD threadId = GetWindowThreadProcessId(hooks.target, nullptr);
    if (threadId == 0) {
        return;
    }
    currentHooks = &hooks;
    hooks.moveSizeHook = hookThread(EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, threadId);
    hooks.minimizeEndHook = hookThread(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND, threadId);
    hooks.foregroundHook = hookThread(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, threadId);
    hooks.reorderHook = hookThread(EVENT_OBJECT_REORDER, EVENT_OBJECT_REORDER, threadId);
}

void removeTargetHooks(HookState& hooks)
{
    currentHooks = nullptr;
    for (HWINEVENTHOOK* hook :
         {&hooks.moveSizeHook, &hooks.minimizeEndHook, &hooks.foregroundHook, &hooks.reorderHook}) {
        if (*hook) {
            platform::table().unhookWinEvent(*hook);
            *hook = nullptr;
        }
    }
}

void CALLBACK onTargetWinEvent(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD,
                               DWORD)
{
    HookState* hooks = currentHooks;
    if (!hooks) {
        return;
    }
    // The window activated may be one the target owns, which brings the target along, and
    // a restack names the container whose children moved: either may have put the target
    // above its overlay.
    if (event == EVENT_SYSTEM_FOREGROUND || event == EVENT_OBJECT_REORDER) {
        hooks->restacked = true;
        return;
    }
    if (window != hooks->target || objectId != OBJID_WINDOW || childId != CHILDID_SELF) {
        return;
    }
    if (event == EVENT_SYSTEM_MINIMIZEEND) {
        hooks->restorePending = true;
    } else {
        hooks->moveSizing = event == EVENT_SYSTEM_MOVESIZESTART;
    }
}

} // namespace orvalin
