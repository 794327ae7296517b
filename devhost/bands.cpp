#include "devhost/bands.h"

namespace orvalin::devhost {

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

bool isTopOfItsBand(HWND window)
{
    for (HWND above = GetWindow(window, GW_HWNDPREV); above; above = GetWindow(above, GW_HWNDPREV)) {
        if (IsWindowVisible(above) && isTopmost(above) == isTopmost(window)) {
            return false;
        }
    }
    return true;
}

} // namespace orvalin::devhost
