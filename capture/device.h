#pragma once

#include "capture/device_loss.h"

#include <d3d11.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

namespace orvalin {

// One worker's graphics device; never shared between threads. The fields are
// released in reverse order.
struct Device {
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;  // the immediate context
    Microsoft::WRL::ComPtr<IDXGIDevice> dxgiDevice;       // for the capture session and composition
    Microsoft::WRL::ComPtr<IDXGIFactory2> dxgiFactory;    // owns the adapter; makes the swap chain
    DeviceRemovedEvent removedEvent;                      // in the frame loop's wait set
};

// A hardware device on the default adapter, with BGRA support and its removed event;
// logs the adapter.
Device createDevice();

} // namespace orvalin
