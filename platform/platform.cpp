#include "platform/platform.h"

#include <d3d11_4.h>
#include <dcomp.h>
#include <dwmapi.h>
#include <roapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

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

HRESULT WINAPI registerDeviceRemovedEvent(ID3D11Device* device, HANDLE event, DWORD* cookie)
{
    Microsoft::WRL::ComPtr<ID3D11Device4> device4;
    const HRESULT hr = device->QueryInterface(IID_PPV_ARGS(&device4));
    return FAILED(hr) ? hr : device4->RegisterDeviceRemovedEvent(event, cookie);
}

void WINAPI unregisterDeviceRemoved(ID3D11Device* device, DWORD cookie)
{
    Microsoft::WRL::ComPtr<ID3D11Device4> device4;
    if (SUCCEEDED(device->QueryInterface(IID_PPV_ARGS(&device4)))) {
        device4->UnregisterDeviceRemoved(cookie);
    }
}

HRESULT WINAPI createVirtualDesktopManager(IVirtualDesktopManager** manager)
{
    return CoCreateInstance(CLSID_VirtualDesktopManager, nullptr, CLSCTX_ALL, IID_PPV_ARGS(manager));
}

FARPROC uiaCoreEntry(const char* name)
{
    static const HMODULE core = LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    return core ? GetProcAddress(core, name) : nullptr;
}

// The entry point of uiautomationcore.dll with this name and signature, or null.
template <typename Entry>
Entry resolveUiaCore(const char* name)
{
    return reinterpret_cast<Entry>(reinterpret_cast<void*>(uiaCoreEntry(name)));
}

LRESULT WINAPI uiaReturnRawElementProvider(HWND window, WPARAM wParam, LPARAM lParam,
                                           IRawElementProviderSimple* provider)
{
    static const auto entry = resolveUiaCore<decltype(&uiaReturnRawElementProvider)>("UiaReturnRawElementProvider");
    return entry ? entry(window, wParam, lParam, provider) : 0;
}

HRESULT WINAPI uiaHostProviderFromHwnd(HWND window, IRawElementProviderSimple** provider)
{
    static const auto entry = resolveUiaCore<decltype(&uiaHostProviderFromHwnd)>("UiaHostProviderFromHwnd");
    return entry ? entry(window, provider) : E_NOTIMPL;
}

HRESULT WINAPI uiaRaiseAutomationEvent(IRawElementProviderSimple* provider, int eventId)
{
    static const auto entry = resolveUiaCore<decltype(&uiaRaiseAutomationEvent)>("UiaRaiseAutomationEvent");
    return entry ? entry(provider, eventId) : E_NOTIMPL;
}

HRESULT WINAPI uiaRaiseNotificationEvent(IRawElementProviderSimple* provider, int kind, int processing,
                                         BSTR displayString, BSTR activityId)
{
    static const auto entry = resolveUiaCore<decltype(&uiaRaiseNotificationEvent)>("UiaRaiseNotificationEvent");
    return entry ? entry(provider, kind, processing, displayString, activityId) : E_NOTIMPL;
}

HRESULT WINAPI uiaDisconnectProvider(IRawElementProviderSimple* provider)
{
    static const auto entry = resolveUiaCore<decltype(&uiaDisconnectProvider)>("UiaDisconnectProvider");
    return entry ? entry(provider) : E_NOTIMPL;
}

const Table osTable{
    SetWindowDisplayAffinity,
    GetWindowDisplayAffinity,
    SetProcessDpiAwarenessContext,
    AreDpiAwarenessContextsEqual,
    DCompositionCreateDevice,
    createSwapChainForComposition,
    RoGetActivationFactory,
    createDirect3D11DeviceFromDXGIDevice,
    registerDeviceRemovedEvent,
    unregisterDeviceRemoved,
    DwmGetWindowAttribute,
    SetWinEventHook,
    UnhookWinEvent,
    SetWindowPos,
    GetAsyncKeyState,
    createVirtualDesktopManager,
    uiaReturnRawElementProvider,
    uiaHostProviderFromHwnd,
    uiaRaiseAutomationEvent,
    uiaRaiseNotificationEvent,
    uiaDisconnectProvider,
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
