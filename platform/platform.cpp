#include "platform/platform.h"

#include <dcomp.h>
#include <dwmapi.h>
#include <roapi.h>

namespace orvalin::platform {
namespace {

HRESULT WINAPI createSwapChainForComposition(IDXGIFactory2* factory, IUnknown* device,
                                             const DXGI_SWAP_CHAIN_DESC1* description,
                                             IDXGIOutput* restrictToOutput,
                                             IDXGISwapChain1** swapChain)
{
    return factory->CreateSwapChainForComposition(device, description, restrictToOutput, swapChain);
}

using CreateDeviceFromDxgi = HRESULT(WINAPI*)(IDXGIDevice*, IInspectable**);

// Resolved at run time: a d3d11.dll without the export must not keep the program from loading.
CreateDeviceFromDxgi resolveCreateDeviceFromDxgi()
{
    const HMODULE d3d11 = LoadLibraryExW(L"d3d11.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!d3d11) {
        return nullptr;
    }
    return reinterpret_cast<CreateDeviceFromDxgi>(
        reinterpret_cast<void*>(GetProcAddress(d3d11, "CreateDirect3D11DeviceFromDXGIDevice")));
}

HRESULT WINAPI createDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgiDevice, IInspectable** graphicsDevice)
{
    static const CreateDeviceFromDxgi entry = resolveCreateDeviceFromDxgi();
    if (!entry) {
        return HRESULT_FROM_WIN32(ERROR_PROC_NOT_FOUND);
    }
    return entry(dxgiDevice, graphicsDevice);
}

const Table osTable{
    SetWindowDisplayAffinity,
    GetWindowDisplayAffinity,
    SetProcessDpiAwarenessContext,
    DCompositionCreateDevice,
    createSwapChainForComposition,
    RoGetActivationFactory,
    createDirect3D11DeviceFromDXGIDevice,
    DwmGetWindowAttribute,
    SetWinEventHook,
    UnhookWinEvent,
    SetWindowPos,
};

Table current = osTable;

} // namespace

const Table& systemTable()
{
    return osTable;
}

const Table& table()
{
    return current;
}

void install(const Table& entries)
{
    current = entries;
}

} // namespace orvalin::platform
