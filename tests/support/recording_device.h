#pragma once

// A Direct3D 11 device that forwards every call to a real one and records the shaders,
// buffers and two-dimensional textures made through it, so that tests see what code under test creates and
// whether it released it again.

#include <d3d11.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <vector>

namespace orvalin::testing {

struct DeviceRecord {
    enum class Kind { VertexShader, PixelShader, Buffer, Texture2D };
    struct Creation {
        Kind kind;
        Microsoft::WRL::ComPtr<ID3D11DeviceChild> object; // the record's own reference
    };

    std::vector<Creation> creations; // in the order they were made
    std::vector<D3D11_BUFFER_DESC> bufferDescriptions;
    std::vector<D3D11_TEXTURE2D_DESC> textureDescriptions;
    std::atomic<bool> deviceReleased{false}; // the last reference to the wrapper is gone

    std::vector<IUnknown*> made(Kind kind) const;
    // How many of the objects made are still referenced by anyone but the record.
    int heldElsewhere() const;
};

// The wrapper holds a reference to the real device; the record outlives both.
Microsoft::WRL::ComPtr<ID3D11Device> recordingDevice(Microsoft::WRL::ComPtr<ID3D11Device> real,
                                                     std::shared_ptr<DeviceRecord> record);

} // namespace orvalin::testing
