#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/window_queries.h"

#include <map>
#include <mutex>

namespace orvalin::devhost {
namespace {

std::mutex affinityMutex;
std::map<HWND, DWORD> affinities; // windows of this process with an affinity other than 0

bool isKnownAffinity(DWORD affinity)
{
    return affinity == WDA_NONE || affinity == WDA_MONITOR || affinity == WDA_EXCLUDEFROMCAPTURE;
}

bool ownedByThisProcess(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId();
}

void forgetDestroyedWindows()
{
    std::erase_if(affinities, [](const auto& entry) { return !IsWindow(entry.first); });
}

} // namespace

DWORD displayAffinityOf(HWND window)
{
    const std::lock_guard lock(affinityMutex);
    const auto found = affinities.find(window);
    return found == affinities.end() ? WDA_NONE : found->second;
}

void excludeFromCapture(HWND window)
{
    const std::lock_guard lock(affinityMutex);
    forgetDestroyedWindows();
    affinities[window] = WDA_EXCLUDEFROMCAPTURE;
}

BOOL WINAPI setWindowDisplayAffinity(HWND window, DWORD affinity)
{
    if (faultSetsLastError(EntryPoint::SetWindowDisplayAffinity)) {
        return FALSE;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!ownedByThisProcess(window)) {
        SetLastError(ERROR_ACCESS_DENIED);
        return FALSE;
    }
    if (!isKnownAffinity(affinity)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const std::lock_guard lock(affinityMutex);
    forgetDestroyedWindows();
    if (affinity == WDA_NONE) {
        affinities.erase(window);
    } else {
        affinities[window] = affinity;
    }
    return TRUE;
}

BOOL WINAPI getWindowDisplayAffinity(HWND window, DWORD* affinity)
{
    if (faultSetsLastError(EntryPoint::GetWindowDisplayAffinity)) {
        return FALSE;
    }
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    if (!affinity) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *affinity = displayAffinityOf(window);
    return TRUE;
}

} // namespace orvalin::devhost
