#include "app/dpi_awareness.h"

#include "platform/platform.h"

#include <windows.h>

namespace orvalin {

bool becomePerMonitorV2Aware()
{
    const platform::Table& os = platform::table();
    return os.setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2)
        || os.areDpiAwarenessContextsEqual(GetThreadDpiAwarenessContext(), DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2);
}

} // namespace orvalin
