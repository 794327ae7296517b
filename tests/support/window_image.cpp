#include "tests/support/window_image.h"

#include "base/errors.h"
#include "devhost/bitmap_info.h"

#include <wincodec.h>
#include <wrl/client.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

using Microsoft::WRL::ComPtr;

namespace orvalin::testing {
namespace {

ComPtr<IWICImagingFactory> imagingFactory()
{
    // The tests' thread joins a single-threaded apartment once; WIC needs one.
    static const HRESULT initialised = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    (void)initialised;
    ComPtr<IWICImagingFactory> factory;
    checkHresult(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                  IID_PPV_ARGS(&factory)));
    return factory;
}

int channel(uint32_t colour, int shift)
{
    return static_cast<int>((colour >> shift) & 0xFF);
}

} // namespace

Image Image::crop(const RECT& area) const
{
    Image part;
    part.width = area.right - area.left;
    part.height = area.bottom - area.top;
    for (int y = area.top; y < area.bottom; ++y) {
        for (int x = area.left; x < area.right; ++x) {
            part.pixels.push_back(at(x, y));
        }
    }
    return part;
}

Image captureClient(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    Image image;
    image.width = client.right;
    image.height = client.bottom;
    const BITMAPINFO info = devhost::topDownBitmapInfo(image.width, image.height);
    void* bits = nullptr;
    const HDC windowDC = GetDC(window);
    const HDC memoryDC = CreateCompatibleDC(windowDC);
    const HBITMAP bitmap = CreateDIBSection(windowDC, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(memoryDC, bitmap);
    BitBlt(memoryDC, 0, 0, image.width, image.height, windowDC, 0, 0, SRCCOPY);
    GdiFlush();
    const auto* pixels = static_cast<const uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + static_cast<size_t>(image.width) * image.height);
    for (uint32_t& pixel : image.pixels) {
        pixel &= 0xFFFFFF;
    }
    SelectObject(memoryDC, previous);
    DeleteObject(bitmap);
    DeleteDC(memoryDC);
    ReleaseDC(window, windowDC);
    return image;
}

Image loadPng(const std::wstring& path)
{
    const ComPtr<IWICImagingFactory> factory = imagingFactory();
    ComPtr<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, &decoder))) {
        return {};
    }
    ComPtr<IWICBitmapFrameDecode> frame;
    checkHresult(decoder->GetFrame(0, &frame));
    ComPtr<IWICFormatConverter> converter;
    checkHresult(factory->CreateFormatConverter(&converter));
    checkHresult(converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGR, WICBitmapDitherTypeNone, nullptr,
                                       0, WICBitmapPaletteTypeCustom));
    UINT width = 0;
    UINT height = 0;
    checkHresult(converter->GetSize(&width, &height));
    Image image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.pixels.resize(static_cast<size_t>(width) * height);
    checkHresult(converter->CopyPixels(nullptr, width * 4, width * height * 4,
                                       reinterpret_cast<BYTE*>(image.pixels.data())));
    for (uint32_t& pixel : image.pixels) {
        pixel &= 0xFFFFFF;
    }
    return image;
}

void savePng(const Image& image, const std::wstring& path)
{
    const ComPtr<IWICImagingFactory> factory = imagingFactory();
    ComPtr<IWICStream> stream;
    checkHresult(factory->CreateStream(&stream));
    checkHresult(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE));
    ComPtr<IWICBitmapEncoder> encoder;
    checkHresult(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, &encoder));
    checkHresult(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache));
    ComPtr<IWICBitmapFrameEncode> frame;
    checkHresult(encoder->CreateNewFrame(&frame, nullptr));
    checkHresult(frame->Initialize(nullptr));
    checkHresult(frame->SetSize(static_cast<UINT>(image.width), static_cast<UINT>(image.height)));
    WICPixelFormatGUID format = GUID_WICPixelFormat24bppBGR;
    checkHresult(frame->SetPixelFormat(&format));
    std::vector<BYTE> rows;
    const UINT stride = static_cast<UINT>(image.width) * 3;
    for (const uint32_t pixel : image.pixels) {
        rows.push_back(static_cast<BYTE>(pixel));
        rows.push_back(static_cast<BYTE>(pixel >> 8));
        rows.push_back(static_cast<BYTE>(pixel >> 16));
    }
    checkHresult(frame->WritePixels(static_cast<UINT>(image.height), stride, static_cast<UINT>(rows.size()),
                                    rows.data()));
    checkHresult(frame->Commit());
    checkHresult(encoder->Commit());
}

int channelDistance(uint32_t a, uint32_t b)
{
    int distance = 0;
    for (const int shift : {0, 8, 16}) {
        distance = std::max(distance, std::abs(channel(a, shift) - channel(b, shift)));
    }
    return distance;
}

uint32_t blend(uint32_t a, float opacity, uint32_t b)
{
    uint32_t result = 0;
    for (const int shift : {0, 8, 16}) {
        const float mixed = static_cast<float>(channel(a, shift)) * opacity
            + static_cast<float>(channel(b, shift)) * (1 - opacity);
        result |= static_cast<uint32_t>(std::lround(mixed)) << shift;
    }
    return result;
}

} // namespace orvalin::testing
