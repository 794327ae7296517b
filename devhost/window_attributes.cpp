#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/window_queries.h"

#include <dwmapi.h>

namespace orvalin::devhost {

bool frameBounds(HWND window, RECT& bounds)
{
    return GetWindowRect(window, &bounds) != FALSE;
}

// Every attribute but the extended frame bounds goes to the system.
HRESULT WINAPI dwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size)
{
    if (const HRESULT fault = faultResult(EntryPoint::DwmGetWindowAttribute); FAILED(fault)) {
        return fault;
    }
    if (attribute != DWMWA_EXTENDED_FRAME_BOUNDS) {
        return platform::systemTable().dwmGetWindowAttribute(window, attribute, value, size);
    }
    if (!value || size != sizeof(RECT)) {
        return E_INVALIDARG;
    }
    if (!frameBounds(window, *static_cast<RECT*>(value))) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}

} // namespace orvalin::devhost
