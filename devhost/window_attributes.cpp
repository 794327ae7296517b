#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/window_queries.h"

#include <dwmapi.h>

namespace orvalin::devhost {

bool frameBounds(HWND window, RECT& bounds)
{
    return GetWindowRect(window, &bounds) != FALSE;
}

namespace {

// The shell cloaks the windows of the other virtual desktops; nothing else cloaks here.
HRESULT cloakOf(HWND window, void* value, DWORD size)
{
    if (!value || size != sizeof(DWORD)) {
        return E_INVALIDARG;
    }
    if (!IsWindow(window)) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    }
    *static_cast<DWORD*>(value) = onOtherDesktop(window) ? DWM_CLOAKED_SHELL : 0;
    return S_OK;
}

} // namespace

// Every attribute but the extended frame bounds and the cloaking goes to the system.
HRESULT WINAPI dwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size)
{
    if (const HRESULT fault = faultResult(EntryPoint::DwmGetWindowAttribute); FAILED(fault)) {
        return fault;
    }
    if (attribute == DWMWA_CLOAKED) {
        return cloakOf(window, value, size);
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
