#include "devhost/devhost.h"

#include "base/errors.h"

#include <combaseapi.h>

namespace orvalin::devhost {

platform::Table standInTable()
{
    platform::Table table = platform::systemTable();
    table.setWindowDisplayAffinity = setWindowDisplayAffinity;
    table.getWindowDisplayAffinity = getWindowDisplayAffinity;
    table.setProcessDpiAwarenessContext = setProcessDpiAwarenessContext;
    table.areDpiAwarenessContextsEqual = areDpiAwarenessContextsEqual;
    table.dcompositionCreateDevice = dcompositionCreateDevice;
    table.createSwapChainForComposition = createSwapChainForComposition;
    table.roGetActivationFactory = roGetActivationFactory;
    table.createDirect3D11DeviceFromDXGIDevice = createDirect3D11DeviceFromDXGIDevice;
    table.registerDeviceRemovedEvent = registerDeviceRemovedEvent;
    table.unregisterDeviceRemoved = unregisterDeviceRemoved;
    table.dwmGetWindowAttribute = dwmGetWindowAttribute;
    table.setWinEventHook = setWinEventHook;
    table.unhookWinEvent = unhookWinEvent;
    table.setWindowPos = setWindowPos;
    table.getAsyncKeyState = getAsyncKeyState;
    table.createVirtualDesktopManager = createVirtualDesktopManager;
    return table;
}

namespace {

// Wine destroys the multithreaded apartment inside the incoming call that ends its last
// use (a screen reader releasing its last element while no worker runs), and that
// destruction waits for the very call it runs in. One use held for the process's life
// keeps it from ending there; Windows needs none.
void keepMultithreadedApartment()
{
    [[maybe_unused]] static const CO_MTA_USAGE_COOKIE cookie = [] {
        CO_MTA_USAGE_COOKIE held = nullptr;
        checkHresult(CoIncrementMTAUsage(&held));
        return held;
    }();
}

} // namespace

void install()
{
    keepMultithreadedApartment();
    platform::install(standInTable());
}

} // namespace orvalin::devhost
