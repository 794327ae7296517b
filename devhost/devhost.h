#pragma once

// Stand-ins for the OS services the development host lacks, installed into the
// platform table before start-up. Never linked into the shipped program.

#include "platform/platform.h"

namespace orvalin::devhost {

// The system table with every stand-in in place.
platform::Table standInTable();

// Puts the stand-ins in force.
void install();

BOOL WINAPI setWindowDisplayAffinity(HWND window, DWORD affinity);
BOOL WINAPI getWindowDisplayAffinity(HWND window, DWORD* affinity);
BOOL WINAPI setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT context);
BOOL WINAPI areDpiAwarenessContextsEqual(DPI_AWARENESS_CONTEXT first, DPI_AWARENESS_CONTEXT second);
HRESULT WINAPI dcompositionCreateDevice(IDXGIDevice* dxgiDevice, REFIID iid, void** device);
HRESULT WINAPI createSwapChainForComposition(IDXGIFactory2* factory, IUnknown* device,
                                             const DXGI_SWAP_CHAIN_DESC1* description, IDXGIOutput* restrictToOutput,
                                             IDXGISwapChain1** swapChain);
HRESULT WINAPI roGetActivationFactory(HSTRING classId, REFIID iid, void** factory);
HRESULT WINAPI createDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgiDevice, IInspectable** graphicsDevice);
HRESULT WINAPI registerDeviceRemovedEvent(ID3D11Device* device, HANDLE event, DWORD* cookie);
void WINAPI unregisterDeviceRemoved(ID3D11Device* device, DWORD cookie);
HRESULT WINAPI dwmGetWindowAttribute(HWND window, DWORD attribute, void* value, DWORD size);
HWINEVENTHOOK WINAPI setWinEventHook(DWORD eventMin, DWORD eventMax, HMODULE module, WINEVENTPROC callback,
                                     DWORD processId, DWORD threadId, DWORD flags);
BOOL WINAPI unhookWinEvent(HWINEVENTHOOK hook);
BOOL WINAPI setWindowPos(HWND window, HWND insertAfter, int x, int y, int width, int height, UINT flags);
SHORT WINAPI getAsyncKeyState(int virtualKey);
HRESULT WINAPI createVirtualDesktopManager(IVirtualDesktopManager** manager);

} // namespace orvalin::devhost
