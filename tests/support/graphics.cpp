#include "tests/support/graphics.h"

#include "app/errors.h"

#include <cstring>

using Microsoft::WRL::ComPtr;

namespace orvalin::testing {

Device createTestDevice()
{
    Device device;
    checkHresult(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                   nullptr, 0, D3D11_SDK_VERSION, &device.device, nullptr, &device.context));
    checkHresult(device.device.As(&device.dxgiDevice));
    ComPtr<IDXGIAdapter> adapter;
    checkHresult(device.dxgiDevice->GetAdapter(&adapter));
    checkHresult(adapter->GetParent(IID_PPV_ARGS(&device.dxgiFactory)));
    return device;
}

Image readTexture(const Device& device, ID3D11Texture2D* texture)
{
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    description.Usage = D3D11_USAGE_STAGING;
    description.BindFlags = 0;
    description.CPUAccessFlags = D3D11_CPU_ACCESS_READ;
    description.MiscFlags = 0;
    ComPtr<ID3D11Texture2D> staging;
    checkHresult(device.device->CreateTexture2D(&description, nullptr, &staging));
    device.context->CopyResource(staging.Get(), texture);
    D3D11_MAPPED_SUBRESOURCE mapped{};
    checkHresult(device.context->Map(staging.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    Image image{static_cast<int>(description.Width), static_cast<int>(description.Height), {}};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    for (int y = 0; y < image.height; ++y) {
        std::memcpy(&image.pixels[static_cast<size_t>(y) * image.width],
                    static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(y) * mapped.RowPitch,
                    static_cast<size_t>(image.width) * 4);
    }
    device.context->Unmap(staging.Get(), 0);
    return image;
}

Image screenshot(const RECT& area)
{
    Image image{area.right - area.left, area.bottom - area.top, {}};
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = image.width;
    info.bmiHeader.biHeight = -image.height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = pixels[i] | 0xFF000000u;
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

} // namespace orvalin::testing
