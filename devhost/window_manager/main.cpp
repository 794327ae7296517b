// The test display's window manager, one per Wine prefix, started with the test
// environment. It does what Windows' own window manager does and Wine leaves undone: a
// window that is clicked or activated goes to the top of the z-order, and the display
// stacks the visible windows as Wine's z-order has them, at all times (Wine restacks the
// display only for a window that becomes the very top, and a click there raises a window
// on the display alone). Wine raises no WinEvents for either, so the z-order is read
// every few milliseconds. It also tells every window when the monitor layout changed.
//
//   orvalin-window-manager.exe READY_FILE   creates READY_FILE once it is in force

#include "devhost/window_manager/activation.h"
#include "devhost/window_manager/display_change.h"
#include "devhost/window_manager/press_hook.h"
#include "devhost/window_manager/z_order.h"
#include "devhost/x_display.h"

#include <cstdint>
#include <cwchar>
#include <vector>

namespace {

using orvalin::devhost::Activation;

constexpr DWORD pollMs = 4;

Activation activation;

bool signalReady(const wchar_t* path)
{
    const HANDLE file = CreateFileW(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        return false;
    }
    CloseHandle(file);
    return true;
}

void pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
}

} // namespace

int WINAPI wWinMain(HINSTANCE, HINSTANCE, PWSTR, int)
{
    if (__argc != 2 || !orvalin::devhost::displayReachable()) {
        return 1;
    }
    const orvalin::devhost::PressHook pressHook([](POINT at) { activation.pressed(at); });
    const orvalin::devhost::DisplayChanges displayChanges;
    if (!pressHook.installed() || !displayChanges.watching() || !signalReady(__wargv[1])) {
        return 1;
    }
    std::vector<uintptr_t> shown;
    for (;;) {
        MsgWaitForMultipleObjects(0, nullptr, FALSE, pollMs, QS_ALLINPUT);
        pumpMessages();
        activation.raiseActivated();
        std::vector<uintptr_t> zOrder = orvalin::devhost::visibleZOrder();
        if (zOrder != shown) {
            orvalin::devhost::keepStackedOnDisplay(zOrder);
            shown = std::move(zOrder);
        }
    }
}
