#pragma once

// Foreground and restack events, which Wine never raises: the stand-in watches the
// foreground window and the z-order itself and raises them to the hooks that asked.

#include <windows.h>

namespace orvalin::devhost {

// On the hooking thread, for a hook of another process's thread whose range holds either
// event; they reach `callback` while that thread pumps messages, as out-of-context ones do.
void watchOrderEvents(HWINEVENTHOOK hook, DWORD eventMin, DWORD eventMax, WINEVENTPROC callback, DWORD threadId);

// On the same thread.
void stopOrderEvents(HWINEVENTHOOK hook);

} // namespace orvalin::devhost
