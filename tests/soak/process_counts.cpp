#include "tests/soak/process_counts.h"

#include "model/overlay_class.h"
#include "tests/support/process.h"

#include <psapi.h>
#include <winternl.h>
#include <tlhelp32.h>

#include <algorithm>
#include <vector>

namespace orvalin::soak {
namespace {

// The documented layout of SystemHandleInformation (class 16) of NtQuerySystemInformation.
struct HandleEntry {
    USHORT processId;
    USHORT creatorBackTraceIndex;
    UCHAR objectTypeIndex;
    UCHAR attributes;
    USHORT handle;
    PVOID object;
    ULONG grantedAccess;
};

struct HandleTable {
    ULONG count;
    HandleEntry entries[1];
};

constexpr ULONG systemHandleInformation = 16;
constexpr LONG infoLengthMismatch = static_cast<LONG>(0xC0000004);

size_t countHandles(DWORD processId)
{
    std::vector<unsigned char> buffer(1 << 20);
    LONG status = 0;
    ULONG needed = 0;
    while ((status = NtQuerySystemInformation(static_cast<SYSTEM_INFORMATION_CLASS>(systemHandleInformation),
                                              buffer.data(), static_cast<ULONG>(buffer.size()), &needed))
           == infoLengthMismatch) {
        buffer.resize(std::max<size_t>(buffer.size() * 2, needed + 4096));
    }
    if (status < 0) {
        return 0;
    }
    const auto* table = reinterpret_cast<const HandleTable*>(buffer.data());
    size_t count = 0;
    for (ULONG i = 0; i < table->count; ++i) {
        count += table->entries[i].processId == static_cast<USHORT>(processId);
    }
    return count;
}

size_t countThreads(DWORD processId)
{
    const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) {
        return 0;
    }
    THREADENTRY32 entry{};
    entry.dwSize = sizeof(entry);
    size_t count = 0;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        count += entry.th32OwnerProcessID == processId;
    }
    CloseHandle(snapshot);
    return count;
}

struct WindowCount {
    DWORD processId;
    ProcessCounts* counts;
};

BOOL CALLBACK countWindow(HWND window, LPARAM parameter)
{
    auto& search = *reinterpret_cast<WindowCount*>(parameter);
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search.processId) {
        return TRUE;
    }
    ++search.counts->topLevelWindows;
    if (testing::className(window) == overlayClassName) {
        ++search.counts->overlays;
        search.counts->visibleOverlays += IsWindowVisible(window) != FALSE;
    }
    return TRUE;
}

} // namespace

ProcessCounts countProcess(HANDLE process, DWORD processId)
{
    ProcessCounts counts;
    counts.handles = countHandles(processId);
    counts.threads = countThreads(processId);
    WindowCount search{processId, &counts};
    EnumWindows(countWindow, reinterpret_cast<LPARAM>(&search));
    PROCESS_MEMORY_COUNTERS memory{};
    memory.cb = sizeof(memory);
    if (GetProcessMemoryInfo(process, &memory, sizeof(memory))) {
        counts.residentKb = memory.WorkingSetSize / 1024;
    }
    return counts;
}

} // namespace orvalin::soak
