#include "devhost/devhost.h"

#include <dwmapi.h>

namespace orvalin::devhost {

// The host has no invisible borders, so the window rectangle is the frame's extent;
// every other attribute goes to the system.
HRESULT WINAPI dwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size)
{
    if (attribute != DWMWA_EXTENDED_FRAME_BOUNDS) {
        return platform::systemTable().dwmGetWindowAttribute(window, attribute, value, size);
    }
    if (!value || size != sizeof(RECT)) {
        return E_INVALIDARG;
    }
    if (!GetWindowRect(window, static_cast<RECT*>(value))) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return S_OK;
}

} // namespace orvalin::devhost
