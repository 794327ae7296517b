#pragma once

// The main window's Direct2D and DirectWrite objects: the factories and text formats
// made once at its creation, the render target and brush made at its first paint.

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

namespace orvalin {

struct DrawingResources {
    Microsoft::WRL::ComPtr<ID2D1Factory> d2dFactory;
    Microsoft::WRL::ComPtr<IDWriteFactory> writeFactory;
    Microsoft::WRL::ComPtr<ID2D1DCRenderTarget> renderTarget;
    Microsoft::WRL::ComPtr<ID2D1SolidColorBrush> brush;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> bodyFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> buttonFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> captionFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> titleFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> labelFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> headingFormat;
    Microsoft::WRL::ComPtr<IDWriteTextFormat> descriptionFormat;
};

} // namespace orvalin
