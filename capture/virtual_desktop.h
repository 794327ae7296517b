#pragma once

// A window target's overlay on the virtual desktop of its target. The shell moves only
// the window the user moved to another desktop; the overlay stays on the old one, where
// the shell cloaks it, while the target is bare on its new one.

#include "capture/overlay.h"

#include <windows.h>
#include <shobjidl.h>
#include <wrl/client.h>

namespace orvalin {

class OverlayDesktop {
public:
    // A shown overlay that is cloaked over a target that is not goes to the target's
    // desktop. Where the shell has no virtual desktop manager, nothing is done.
    void follow(const Overlay& overlay, HWND target);

private:
    // Made at the first need, as most overlays never leave their desktop.
    IVirtualDesktopManager* manager();

    bool managerSought_ = false;
    Microsoft::WRL::ComPtr<IVirtualDesktopManager> manager_;
};

} // namespace orvalin
