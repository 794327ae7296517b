#include "devhost/window_manager/z_order.h"

#include "devhost/x_display.h"

namespace orvalin::devhost {

std::vector<uintptr_t> visibleZOrder()
{
    std::vector<uintptr_t> topFirst;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            if (IsWindowVisible(window)) {
                if (const uintptr_t xWindow = xWindowOf(window)) {
                    reinterpret_cast<std::vector<uintptr_t>*>(context)->push_back(xWindow);
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&topFirst));
    return topFirst;
}

} // namespace orvalin::devhost
