#include "capture/virtual_desktop.h"

#include "base/errors.h"
#include "platform/platform.h"

#include <dwmapi.h>

namespace orvalin {
namespace {

bool isCloaked(HWND window)
{
    DWORD cloak = 0;
    return SUCCEEDED(platform::table().dwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloak, sizeof cloak))
        && cloak != 0;
}

} // namespace

void OverlayDesktop::follow(const Overlay& overlay, HWND target)
{
    if (!overlay.visible || !isCloaked(overlay.window) || isCloaked(target)) {
        return;
    }
    IVirtualDesktopManager* const desktops = manager();
    if (!desktops) {
        return;
    }
    GUID desktop{};
    checkHresult(desktops->GetWindowDesktopId(target, &desktop));
    checkHresult(desktops->MoveWindowToDesktop(overlay.window, desktop));
}

IVirtualDesktopManager* OverlayDesktop::manager()
{
    if (!managerSought_) {
        const HRESULT created = platform::table().createVirtualDesktopManager(&manager_);
        if (created != REGDB_E_CLASSNOTREG) {
            checkHresult(created);
        }
        managerSought_ = true;
    }
    return manager_.Get();
}

} // namespace orvalin
