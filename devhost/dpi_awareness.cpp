#include "devhost/devhost.h"
#include "devhost/faults.h"

namespace orvalin::devhost {
namespace {

// The host knows no per-monitor v2 context and gives it no awareness; in awareness
// it is per-monitor.
DPI_AWARENESS awarenessOf(DPI_AWARENESS_CONTEXT context)
{
    if (context == DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2) {
        return DPI_AWARENESS_PER_MONITOR_AWARE;
    }
    return GetAwarenessFromDpiAwarenessContext(context);
}

} // namespace

// The host starts every process per-monitor aware and refuses any change, so asking
// for the awareness the process already has succeeds.
BOOL WINAPI setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    if (faultSetsLastError(EntryPoint::SetProcessDpiAwarenessContext)) {
        return FALSE;
    }
    const DPI_AWARENESS current = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
    if (current != DPI_AWARENESS_INVALID && current == awarenessOf(context)) {
        return TRUE;
    }
    return platform::systemTable().setProcessDpiAwarenessContext(context);
}

// The host's per-monitor awareness stands for per-monitor v2, which it does not know.
BOOL WINAPI areDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT first, DPI_AWARENESS_CONTEXT second)
{
    const DPI_AWARENESS awareness = awarenessOf(first);
    return awareness != DPI_AWARENESS_INVALID && awareness == awarenessOf(second);
}

} // namespace orvalin::devhost
