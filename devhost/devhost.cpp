#include "devhost/devhost.h"

namespace orvalin::devhost {

platform::Table standInTable()
{
    platform::Table table = platform::systemTable();
    table.setWindowDisplayAffinity = setWindowDisplayAffinity;
    table.getWindowDisplayAffinity = getWindowDisplayAffinity;
    table.setProcessDpiAwarenessContext = setProcessDpiAwarenessContext;
    table.dcompositionCreateDevice = dcompositionCreateDevice;
    table.createSwapChainForComposition = createSwapChainForComposition;
    table.roGetActivationFactory = roGetActivationFactory;
    table.createDirect3D11DeviceFromDXGIDevice = createDirect3D11DeviceFromDXGIDevice;
    table.dwmGetWindowAttribute = dwmGetWindowAttribute;
    table.setWinEventHook = setWinEventHook;
    table.unhookWinEvent = unhookWinEvent;
    table.setWindowPos = setWindowPos;
    return table;
}

void install()
{
    platform::install(standInTable());
}

} // namespace orvalin::devhost
