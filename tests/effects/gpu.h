#pragma once

// A real Direct3D 11 device for effect tests, seen through a recording wrapper, with
// textures to draw from and into and their pixels read back.

#include "tests/support/recording_device.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace orvalin::testing {

// One BGRA8 pixel as stored; channels 0..255.
struct Pixel {
    int r;
    int g;
    int b;
    int a;
};

struct Surface {
    UINT width;
    UINT height;
    std::vector<Pixel> pixels; // row by row
};

struct RenderTarget {
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> view;
};

class Gpu {
public:
    Gpu();

    Microsoft::WRL::ComPtr<ID3D11ShaderResourceView> source(const Surface& surface);
    RenderTarget target(UINT width, UINT height);
    Surface read(ID3D11Texture2D* texture);
    // The whole contents of a buffer, copied back through a staging buffer.
    std::vector<uint8_t> read(ID3D11Buffer* buffer);

    std::shared_ptr<DeviceRecord> record = std::make_shared<DeviceRecord>();
    Microsoft::WRL::ComPtr<ID3D11Device> real;
    Microsoft::WRL::ComPtr<ID3D11DeviceContext> context;
    Microsoft::WRL::ComPtr<ID3D11Device> device; // the recording wrapper around real
};

} // namespace orvalin::testing
