#include "capture/device_loss.h"

#include "base/errors.h"
#include "platform/platform.h"

#include <dxgi.h>

namespace orvalin {

bool isDeviceLoss(HRESULT hr) noexcept
{
    return hr == DXGI_ERROR_DEVICE_REMOVED || hr == DXGI_ERROR_DEVICE_RESET;
}

// Unregistered before the event closes: the device may signal it until then.
DeviceRemovedEvent::Registration::~Registration()
{
    if (cookie) {
        platform::table().unregisterDeviceRemoved(device.Get(), *cookie);
    }
}

DeviceRemovedEvent::DeviceRemovedEvent(ID3D11Device* device)
{
    auto registration = std::make_unique<Registration>();
    registration->event.reset(checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
    DWORD cookie = 0;
    const HRESULT hr = platform::table().registerDeviceRemovedEvent(device, registration->event.get(), &cookie);
    if (hr == E_NOINTERFACE) {
        return;
    }
    checkHresult(hr);
    registration->device = device;
    registration->cookie = cookie;
    registration_ = std::move(registration);
}

HANDLE DeviceRemovedEvent::handle() const noexcept
{
    return registration_ ? registration_->event.get() : nullptr;
}

void DeviceRemovedEvent::check() const
{
    if (registration_ && WaitForSingleObject(registration_->event.get(), 0) == WAIT_OBJECT_0) {
        raiseHresult(DXGI_ERROR_DEVICE_REMOVED);
    }
}

} // namespace orvalin
