#include "tests/desktop/window_text.h"

#include "base/errors.h"
#include "devhost/bitmap_info.h"

#include <wrl/client.h>

using Microsoft::WRL::ComPtr;

namespace orvalin::testing {
namespace {

constexpr int labelTolerance = 6;

} // namespace

Image renderLabel(ID2D1Factory* factory, SIZE client, const D2D1_COLOR_F& background,
                  const std::vector<Underlay>& underlays, std::wstring_view text, IDWriteTextFormat* format,
                  const D2D1_RECT_F& rect, uint32_t rgb)
{
    const BITMAPINFO info = devhost::topDownBitmapInfo(client.cx, client.cy);
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(dc, bitmap);

    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
    ComPtr<ID2D1DCRenderTarget> target;
    checkHresult(factory->CreateDCRenderTarget(&properties, &target));
    const RECT bounds{0, 0, client.cx, client.cy};
    checkHresult(target->BindDC(dc, &bounds));
    target->SetDpi(96, 96);
    target->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE);
    ComPtr<ID2D1SolidColorBrush> brush;
    checkHresult(target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0), &brush));
    target->BeginDraw();
    target->Clear(background);
    for (const Underlay& underlay : underlays) {
        brush->SetColor(D2D1::ColorF(underlay.rgb, underlay.opacity));
        target->FillRectangle(D2D1::RectF(0, 0, static_cast<float>(client.cx), static_cast<float>(client.cy)),
                              brush.Get());
    }
    brush->SetColor(D2D1::ColorF(rgb));
    target->DrawText(text.data(), static_cast<UINT32>(text.size()), format, rect, brush.Get(),
                     D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
    checkHresult(target->EndDraw());

    Image image;
    image.width = client.cx;
    image.height = client.cy;
    const auto* pixels = static_cast<const uint32_t*>(bits);
    image.pixels.assign(pixels, pixels + static_cast<size_t>(client.cx) * client.cy);
    for (uint32_t& pixel : image.pixels) {
        pixel &= 0xFFFFFF;
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return image;
}

::testing::AssertionResult showsLabel(const Image& window, ID2D1Factory* factory, std::wstring_view text,
                                      IDWriteTextFormat* format, const D2D1_RECT_F& rect, uint32_t rgb,
                                      const std::vector<Underlay>& underlays, const RECT& compared)
{
    const SIZE client{window.width, window.height};
    const D2D1_COLOR_F background = D2D1::ColorF(windowBackground, backdropOpacity);
    const Image expected = renderLabel(factory, client, background, underlays, text, format, rect, rgb).crop(compared);
    const Image blank = renderLabel(factory, client, background, underlays, L"", format, rect, rgb).crop(compared);
    const Image actual = window.crop(compared);
    int ink = 0;
    int differing = 0;
    for (size_t i = 0; i < expected.pixels.size(); ++i) {
        ink += channelDistance(expected.pixels[i], blank.pixels[i]) > 32 ? 1 : 0;
        differing += channelDistance(expected.pixels[i], actual.pixels[i]) > labelTolerance ? 1 : 0;
    }
    if (ink < 20) {
        return ::testing::AssertionFailure() << "the label draws almost nothing (" << ink << " pixels)";
    }
    if (differing > 0) {
        return ::testing::AssertionFailure() << differing << " of " << expected.pixels.size()
                                             << " pixels differ from the label";
    }
    return ::testing::AssertionSuccess();
}

} // namespace orvalin::testing
