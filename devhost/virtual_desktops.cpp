// The shell's virtual desktops. Windows cloaks the windows of other desktops and leaves
// them out of the screen; here the test display keeps their X windows unmapped, which
// Wine takes no notice of.

#include "devhost/virtual_desktops.h"

#include "devhost/com_object.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/window_queries.h"
#include "devhost/x_display.h"

#include <shobjidl.h>

#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace orvalin::devhost {
namespace {

std::mutex desktopsMutex;
int currentDesktop = 0;
std::map<HWND, int> placedWindows; // top-level windows whose desktop is settled
std::set<HWND> keptOff;            // the windows kept off the display

bool isTopLevel(HWND window)
{
    return GetAncestor(window, GA_PARENT) == GetDesktopWindow();
}

bool ownedByThisProcess(HWND window)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    return processId == GetCurrentProcessId();
}

// Under desktopsMutex.
int desktopOf(HWND window)
{
    const auto found = placedWindows.find(window);
    return found == placedWindows.end() ? currentDesktop : found->second;
}

// Windows not placed yet were made on the current desktop, and stay there when another
// one becomes current. Under desktopsMutex.
void placeEveryWindow()
{
    std::erase_if(placedWindows, [](const auto& entry) { return !IsWindow(entry.first); });
    EnumWindows(
        [](HWND window, LPARAM) -> BOOL {
            placedWindows.try_emplace(window, currentDesktop);
            return TRUE;
        },
        0);
}

// Only the current desktop's windows on the display. Under desktopsMutex.
void showCurrentDesktop()
{
    std::set<HWND> off;
    for (const auto& [window, desktop] : placedWindows) {
        if (desktop != currentDesktop) {
            off.insert(window);
        }
    }
    std::vector<uintptr_t> offWindows;
    for (const HWND window : off) {
        if (const uintptr_t xWindow = xWindowOf(window)) {
            offWindows.push_back(xWindow);
        }
    }
    // Only a window Wine shows was mapped when it went off.
    std::vector<uintptr_t> backWindows;
    for (const HWND window : keptOff) {
        if (!off.contains(window) && IsWindowVisible(window)) {
            if (const uintptr_t xWindow = xWindowOf(window)) {
                backWindows.push_back(xWindow);
            }
        }
    }
    if (!off.empty() || !keptOff.empty()) {
        keepOffDisplay(offWindows, backWindows);
    }
    keptOff = std::move(off);
}

int desktopNamed(REFGUID id)
{
    for (int desktop = 0; desktop < virtualDesktopCount; ++desktop) {
        if (virtualDesktopId(desktop) == id) {
            return desktop;
        }
    }
    return -1;
}

HRESULT checkWindow(HWND window)
{
    if (!IsWindow(window)) {
        return HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE);
    }
    return isTopLevel(window) ? S_OK : E_INVALIDARG;
}

class VirtualDesktopManager final : public ComObject<IVirtualDesktopManager> {
public:
    HRESULT STDMETHODCALLTYPE IsWindowOnCurrentVirtualDesktop(HWND window, BOOL* onCurrent) override
    {
        if (!onCurrent) {
            return E_POINTER;
        }
        if (const HRESULT checked = checkWindow(window); FAILED(checked)) {
            return checked;
        }
        *onCurrent = !onOtherDesktop(window);
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetWindowDesktopId(HWND window, GUID* desktop) override
    {
        if (const HRESULT fault = faultResult(EntryPoint::GetWindowDesktopId); FAILED(fault)) {
            return fault;
        }
        if (!desktop) {
            return E_POINTER;
        }
        if (const HRESULT checked = checkWindow(window); FAILED(checked)) {
            return checked;
        }
        const std::lock_guard lock(desktopsMutex);
        *desktop = virtualDesktopId(desktopOf(window));
        return S_OK;
    }

    // Windows moves only the windows of the calling process this way.
    HRESULT STDMETHODCALLTYPE MoveWindowToDesktop(HWND window, REFGUID id) override
    {
        if (const HRESULT fault = faultResult(EntryPoint::MoveWindowToDesktop); FAILED(fault)) {
            return fault;
        }
        if (const HRESULT checked = checkWindow(window); FAILED(checked)) {
            return checked;
        }
        if (!ownedByThisProcess(window)) {
            return E_ACCESSDENIED;
        }
        const int desktop = desktopNamed(id);
        if (desktop < 0) {
            return E_INVALIDARG;
        }
        moveToVirtualDesktop(window, desktop);
        return S_OK;
    }
};

} // namespace

GUID virtualDesktopId(int desktop)
{
    return GUID{0x5f3c1e70, 0x2b4d, 0x4a61, {0x9e, 0x08, 0x71, 0xc4, 0x2d, 0x95, 0x0b, static_cast<BYTE>(desktop)}};
}

void moveToVirtualDesktop(HWND window, int desktop)
{
    const std::lock_guard lock(desktopsMutex);
    placeEveryWindow();
    placedWindows[window] = desktop;
    showCurrentDesktop();
}

void switchToVirtualDesktop(int desktop)
{
    const std::lock_guard lock(desktopsMutex);
    placeEveryWindow();
    currentDesktop = desktop;
    showCurrentDesktop();
}

void resetVirtualDesktops()
{
    const std::lock_guard lock(desktopsMutex);
    placedWindows.clear();
    currentDesktop = 0;
    showCurrentDesktop();
}

bool onOtherDesktop(HWND window)
{
    const std::lock_guard lock(desktopsMutex);
    return desktopOf(window) != currentDesktop;
}

HRESULT WINAPI createVirtualDesktopManager(IVirtualDesktopManager** manager)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateVirtualDesktopManager); FAILED(fault)) {
        return fault;
    }
    if (!manager) {
        return E_POINTER;
    }
    *manager = makeObject<VirtualDesktopManager>().Detach();
    return S_OK;
}

} // namespace orvalin::devhost
