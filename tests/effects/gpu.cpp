#include "tests/effects/gpu.h"

#include "base/errors.h"

#include <cstring>

namespace orvalin::testing {
namespace {

using Microsoft::WRL::ComPtr;

D3D11_TEXTURE2D_DESC textureDescription(UINT width, UINT height, D3D11_USAGE usage, UINT bindFlags,
                                        UINT cpuAccess)
{
    return D3D11_TEXTURE2D_DESC{
        .Width = width,
        .Height = height,
        .MipLevels = 1,
        .ArraySize = 1,
        .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
        .SampleDesc = {1, 0},
        .Usage = usage,
        .BindFlags = bindFlags,
        .CPUAccessFlags = cpuAccess,
        .MiscFlags = 0,
    };
}

uint32_t packed(const Pixel& p)
{
    return static_cast<uint32_t>(p.a) << 24 | static_cast<uint32_t>(p.r) << 16
        | static_cast<uint32_t>(p.g) << 8 | static_cast<uint32_t>(p.b);
}

Pixel unpacked(uint32_t value)
{
    return Pixel{static_cast<int>(value >> 16 & 0xFF), static_cast<int>(value >> 8 & 0xFF),
                 static_cast<int>(value & 0xFF), static_cast<int>(value >> 24)};
}

} // namespace

Gpu::Gpu()
{
    checkHresult(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr,
                                   D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr, 0, D3D11_SDK_VERSION,
                                   real.GetAddressOf(), nullptr, context.GetAddressOf()));
    device = recordingDevice(real, record);
}

ComPtr<ID3D11ShaderResourceView> Gpu::source(const Surface& surface)
{
    std::vector<uint32_t> texels;
    for (const Pixel& pixel : surface.pixels) {
        texels.push_back(packed(pixel));
    }
    const auto description = textureDescription(surface.width, surface.height, D3D11_USAGE_DEFAULT,
                                                D3D11_BIND_SHADER_RESOURCE, 0);
    const D3D11_SUBRESOURCE_DATA data{texels.data(), surface.width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    checkHresult(real->CreateTexture2D(&description, &data, texture.GetAddressOf()));
    ComPtr<ID3D11ShaderResourceView> view;
    checkHresult(real->CreateShaderResourceView(texture.Get(), nullptr, view.GetAddressOf()));
    return view;
}

RenderTarget Gpu::target(UINT width, UINT height)
{
    const auto description =
        textureDescription(width, height, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET, 0);
    RenderTarget target;
    checkHresult(real->CreateTexture2D(&description, nullptr, target.texture.GetAddressOf()));
    checkHresult(real->CreateRenderTargetView(target.texture.Get(), nullptr, target.view.GetAddressOf()));
    return target;
}

Surface Gpu::read(ID3D11Texture2D* texture)
{
    D3D11_TEXTURE2D_DESC source;
    texture->GetDesc(&source);
    const auto description = textureDescription(source.Width, source.Height, D3D11_USAGE_STAGING, 0,
                                                D3D11_CPU_ACCESS_READ);
    ComPtr<ID3D11Texture2D> staging;
    checkHresult(real->CreateTexture2D(&description, nullptr, staging.GetAddressOf()));
    context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped;
    checkHresult(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    Surface surface{source.Width, source.Height, {}};
    for (UINT y = 0; y < source.Height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(mapped.pData)
                                                            + y * mapped.RowPitch);
        for (UINT x = 0; x < source.Width; ++x) {
            surface.pixels.push_back(unpacked(row[x]));
        }
    }
    context->Unmap(staging.Get(), 0);
    return surface;
}

std::vector<uint8_t> Gpu::read(ID3D11Buffer* buffer)
{
    D3D11_BUFFER_DESC description;
    buffer->GetDesc(&description);
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    ComPtr<ID3D11Buffer> staging;
    checkHresult(real->CreateBuffer(&description, nullptr, staging.GetAddressOf()));
    context->CopyResource(staging.Get(), buffer);
    D3D11_MAPPED_SUBRESOURCE mapped;
    checkHresult(context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    std::vector<uint8_t> bytes(description.ByteWidth);
    std::memcpy(bytes.data(), mapped.pData, bytes.size());
    context->Unmap(staging.Get(), 0);
    return bytes;
}

} // namespace orvalin::testing
