#include "capture/device.h"

#include "base/errors.h"

#include <cwchar>

namespace orvalin {

Device createDevice()
{
    Device result;
    checkHresult(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                   result.device.GetAddressOf(), nullptr,
                                   result.context.GetAddressOf()));
    checkHresult(result.device.As(&result.dxgiDevice));

    Microsoft::WRL::ComPtr<IDXGIAdapter> adapter;
    checkHresult(result.dxgiDevice->GetAdapter(adapter.GetAddressOf()));
    DXGI_ADAPTER_DESC description;
    checkHresult(adapter->GetDesc(&description));
    std::wprintf(L"GPU: %ls\n", description.Description);

    checkHresult(adapter->GetParent(IID_PPV_ARGS(result.dxgiFactory.GetAddressOf())));
    result.removedEvent = DeviceRemovedEvent(result.device.Get());
    return result;
}

} // namespace orvalin
