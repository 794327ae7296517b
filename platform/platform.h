#pragma once

// The few OS entry points a development host may supply itself. Product code calls
// these through table() exactly where it would call the OS; the shipped program
// never changes the table.

#include <windows.h>
#include <dxgi1_2.h>
#include <hstring.h>
#include <inspectable.h>

struct ID3D11Device;
struct IRawElementProviderSimple;
struct IVirtualDesktopManager;

namespace orvalin::platform {

struct Table {
    BOOL(WINAPI* setWindowDisplayAffinity)(HWND window, DWORD affinity);
    BOOL(WINAPI* getWindowDisplayAffinity)(HWND window, DWORD* affinity);
    BOOL(WINAPI* setProcessDpiAwarenessContext)(DPI_AWARENESS_CONTEXT context);
    BOOL(WINAPI* areDpiAwarenessContextsEqual)(DPI_AWARENESS_CONTEXT first, DPI_AWARENESS_CONTEXT second);
    HRESULT(WINAPI* dcompositionCreateDevice)(IDXGIDevice* dxgiDevice, REFIID iid, void** device);
    HRESULT(WINAPI* createSwapChainForComposition)(IDXGIFactory2* factory, IUnknown* device,
                                                   const DXGI_SWAP_CHAIN_DESC1* description,
                                                   IDXGIOutput* restrictToOutput,
                                                   IDXGISwapChain1** swapChain);
    HRESULT(WINAPI* roGetActivationFactory)(HSTRING classId, REFIID iid, void** factory);
    HRESULT(WINAPI* createDirect3D11DeviceFromDXGIDevice)(IDXGIDevice* dxgiDevice,
                                                          IInspectable** graphicsDevice);
    // ID3D11Device4's removed event; E_NOINTERFACE for a device without that interface.
    HRESULT(WINAPI* registerDeviceRemovedEvent)(ID3D11Device* device, HANDLE event, DWORD* cookie);
    void(WINAPI* unregisterDeviceRemoved)(ID3D11Device* device, DWORD cookie);
    HRESULT(WINAPI* dwmGetWindowAttribute)(HWND window, DWORD attribute, void* value, DWORD size);
    HWINEVENTHOOK(WINAPI* setWinEventHook)(DWORD eventMin, DWORD eventMax, HMODULE module,
                                           WINEVENTPROC callback, DWORD processId,
                                           DWORD threadId, DWORD flags);
    BOOL(WINAPI* unhookWinEvent)(HWINEVENTHOOK hook);
    BOOL(WINAPI* setWindowPos)(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
    SHORT(WINAPI* getAsyncKeyState)(int virtualKey);
    // The shell's virtual desktops; REGDB_E_CLASSNOTREG where the shell has none.
    HRESULT(WINAPI* createVirtualDesktopManager)(IVirtualDesktopManager** manager);
    // UI Automation core; resolved at run time (no import library), E_NOTIMPL when absent.
    LRESULT(WINAPI* uiaReturnRawElementProvider)(HWND window, WPARAM wParam, LPARAM lParam,
                                                 IRawElementProviderSimple* provider);
    HRESULT(WINAPI* uiaHostProviderFromHwnd)(HWND window, IRawElementProviderSimple** provider);
    HRESULT(WINAPI* uiaRaiseAutomationEvent)(IRawElementProviderSimple* provider, int eventId);
    HRESULT(WINAPI* uiaRaiseNotificationEvent)(IRawElementProviderSimple* provider, int kind, int processing,
                                               BSTR displayString, BSTR activityId);
    HRESULT(WINAPI* uiaDisconnectProvider)(IRawElementProviderSimple* provider);
};

// The operating system's own entry points.
const Table& systemTable();

// The entries in force.
const Table& table();

// Replaces the entries in force; only before start-up, while no other thread runs.
void install(const Table& entries);

} // namespace orvalin::platform
