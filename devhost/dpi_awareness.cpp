#include "devhost/devhost.h"

namespace orvalin::devhost {

// The host starts every process per-monitor aware and refuses any change, so asking
// for the awareness the process already has succeeds.
BOOL WINAPI setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context)
{
    const DPI_AWARENESS current = GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext());
    if (current != DPI_AWARENESS_INVALID && current == GetAwarenessFromDpiAwarenessContext(context)) {
        return TRUE;
    }
    return platform::systemTable().setProcessDpiAwarenessContext(context);
}

} // namespace orvalin::devhost
