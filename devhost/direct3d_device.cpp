#include "devhost/com_object.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/live_objects.h"

#include <mutex>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {
namespace {

// A DXGI device seen as a Windows Runtime Direct3D device.
class Direct3DDevice final
    : public RuntimeObject<winrt::IDirect3DDevice, winrt::IDirect3DDxgiInterfaceAccess, winrt::IClosable,
                           IAgileObject> {
public:
    explicit Direct3DDevice(ComPtr<IDXGIDevice> device) : device_(std::move(device)) {}

    HRESULT STDMETHODCALLTYPE Trim() override { return S_OK; }

    HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        const std::lock_guard lock(mutex_);
        return device_ ? device_->QueryInterface(iid, object) : objectClosedError;
    }

    HRESULT STDMETHODCALLTYPE Close() override
    {
        const std::lock_guard lock(mutex_);
        device_.Reset();
        return S_OK;
    }

private:
    std::mutex mutex_;
    ComPtr<IDXGIDevice> device_; // null once closed
    const Alive alive_{LiveKind::Direct3DDevice};
};

} // namespace

HRESULT WINAPI createDirect3D11DeviceFromDXGIDevice(IDXGIDevice* dxgiDevice, IInspectable** graphicsDevice)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateDirect3D11DeviceFromDXGIDevice); FAILED(fault)) {
        return fault;
    }
    if (!graphicsDevice) {
        return E_POINTER;
    }
    *graphicsDevice = nullptr;
    if (!dxgiDevice) {
        return E_INVALIDARG;
    }
    return guarded([&] {
        const auto device = makeObject<Direct3DDevice>(ComPtr<IDXGIDevice>(dxgiDevice));
        return device->QueryInterface(__uuidof(IInspectable), reinterpret_cast<void**>(graphicsDevice));
    });
}

} // namespace orvalin::devhost
