#pragma once

// What a lost graphics device looks like to a worker: the two HRESULTs its calls fail
// with, and the device's removed event.

#include "base/handle.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <memory>
#include <optional>

namespace orvalin {

// DXGI_ERROR_DEVICE_REMOVED or DXGI_ERROR_DEVICE_RESET: a driver update, a reset after a
// hang or a switch of graphics processors took the device away.
bool isDeviceLoss(HRESULT hr) noexcept;

// The device's removed event (ID3D11Device4), registered while this lives; none on a
// device without that interface, whose loss shows at its calls only.
class DeviceRemovedEvent {
public:
    DeviceRemovedEvent() = default;
    explicit DeviceRemovedEvent(ID3D11Device* device);

    // Null where the device has no removed event.
    HANDLE handle() const noexcept;
    // Raises DXGI_ERROR_DEVICE_REMOVED once the event is signalled.
    void check() const;

private:
    struct Registration {
        Registration() = default;
        ~Registration();
        Registration(const Registration&) = delete;
        Registration& operator=(const Registration&) = delete;

        UniqueHandle event; // manual reset: stays signalled once the device is gone
        Microsoft::WRL::ComPtr<ID3D11Device> device;
        std::optional<DWORD> cookie; // none until registered
    };
    std::unique_ptr<Registration> registration_;
};

} // namespace orvalin
