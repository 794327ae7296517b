#pragma once

#include "desktop/state.h"

#include <windows.h>
#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

namespace orvalin {

// What a worker knows about its target; filled once at its start.
struct Options {
    HWND window = nullptr;     // null for a region target
    HMONITOR monitor = nullptr; // null for a window target
    RECT region{};
    bool collectMetrics = false;
    bool traceGeometry = false;
};

// One worker's graphics device; released in reverse order.
struct Device {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<IDXGIDevice> dxgiDevice;
    Microsoft::WRL::ComPtr<IDXGIFactory2> dxgiFactory;
};

// The body of a target's worker thread; returns once the capture has ended.
void runCaptureWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent,
                      EffectSettings& sharedEffects, HWND mainWindow);

} // namespace orvalin
