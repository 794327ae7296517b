#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/order_events.h"

#include <map>
#include <mutex>

namespace orvalin::devhost {
namespace {

struct ThreadFilter {
    WINEVENTPROC callback;
    DWORD threadId;
};

std::mutex hooksMutex;
std::map<HWINEVENTHOOK, ThreadFilter> filteredHooks;

// The process that runs the thread, when it is not this one.
DWORD otherProcessOf(DWORD threadId)
{
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, threadId);
    if (!thread) {
        return 0;
    }
    const DWORD processId = GetProcessIdOfThread(thread);
    CloseHandle(thread);
    return processId == GetCurrentProcessId() ? 0 : processId;
}

void CALLBACK passOnThreadEvents(HWINEVENTHOOK hook, DWORD event, HWND window, LONG objectId, LONG childId,
                                 DWORD eventThread, DWORD eventTime)
{
    WINEVENTPROC callback = nullptr;
    {
        const std::lock_guard lock(hooksMutex);
        const auto found = filteredHooks.find(hook);
        if (found != filteredHooks.end() && found->second.threadId == eventThread) {
            callback = found->second.callback;
        }
    }
    if (callback) {
        callback(hook, event, window, objectId, childId, eventThread, eventTime);
    }
}

} // namespace

// The host refuses out-of-context hooks for one thread of another process, so such a
// hook watches that thread's whole process and passes on only the thread's events, with
// the foreground and restack events that the host never raises.
HWINEVENTHOOK WINAPI setWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC callback,
                                     DWORD processId, DWORD threadId, DWORD flags)
{
    if (faultSetsLastError(EntryPoint::SetWinEventHook)) {
        return nullptr;
    }
    const DWORD threadProcess = threadId && (flags & WINEVENT_INCONTEXT) == 0 ? otherProcessOf(threadId) : 0;
    if (!threadProcess || !callback || (processId && processId != threadProcess)) {
        return platform::systemTable().setWinEventHook(eventMin, eventMax, module, callback, processId, threadId,
                                                       flags);
    }
    // Events reach the callback only while this thread pumps messages, so the filter is
    // in place before the first one.
    const std::lock_guard lock(hooksMutex);
    const HWINEVENTHOOK hook = platform::systemTable().setWinEventHook(eventMin, eventMax, module, passOnThreadEvents,
                                                                       threadProcess, 0, flags);
    if (hook) {
        filteredHooks[hook] = ThreadFilter{callback, threadId};
        watchOrderEvents(hook, eventMin, eventMax, callback, threadId);
    }
    return hook;
}

BOOL WINAPI unhookWinEvent(HWINEVENTHOOK hook)
{
    if (faultSetsLastError(EntryPoint::UnhookWinEvent)) {
        return FALSE;
    }
    {
        const std::lock_guard lock(hooksMutex);
        filteredHooks.erase(hook);
    }
    stopOrderEvents(hook);
    return platform::systemTable().unhookWinEvent(hook);
}

} // namespace orvalin::devhost
