#include "tests/support/graphics.h"

#include "base/errors.h"
#include "devhost/bitmap_info.h"


using Microsoft::WRL::ComPtr;

namespace orvalin::testing {

Image readTexture(const Device& device, ID3D11Texture2D* texture, bool withAlpha)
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
    Image image;
    image.width = static_cast<int>(description.Width);
    image.height = static_cast<int>(description.Height);
    for (int y = 0; y < image.height; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(mapped.pData)
                                                            + static_cast<size_t>(y) * mapped.RowPitch);
        for (int x = 0; x < image.width; ++x) {
            image.pixels.push_back(withAlpha ? row[x] : row[x] & 0xFFFFFFu);
        }
    }
    device.context->Unmap(staging.Get(), 0);
    return image;
}

Image screenshot(const RECT& area)
{
    Image image;
    image.width = area.right - area.left;
    image.height = area.bottom - area.top;
    image.pixels.resize(static_cast<size_t>(image.width) * image.height);
    const BITMAPINFO info = devhost::topDownBitmapInfo(image.width, image.height);
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    void* bits = nullptr;
    const HBITMAP bitmap = CreateDIBSection(memory, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, image.width, image.height, screen, area.left, area.top, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = pixels[i] & 0xFFFFFFu;
    }
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return image;
}

} // namespace orvalin::testing
