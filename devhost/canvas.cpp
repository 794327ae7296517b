#include "devhost/canvas.h"

#include "base/errors.h"
#include "devhost/bitmap_info.h"

#include <algorithm>

namespace orvalin::devhost {

Canvas::Canvas() : dc_(checkWin32(CreateCompatibleDC(nullptr)))
{
}

Canvas::~Canvas()
{
    if (original_) {
        SelectObject(dc_, original_);
    }
    if (bitmap_) {
        DeleteObject(bitmap_);
    }
    DeleteDC(dc_);
}

void Canvas::resize(int width, int height)
{
    if (width == width_ && height == height_) {
        return;
    }
    const BITMAPINFO info = devhost::topDownBitmapInfo(width, height);
    void* bits = nullptr;
    const HBITMAP bitmap = checkWin32(CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0));
    const HGDIOBJ previous = SelectObject(dc_, bitmap);
    if (bitmap_) {
        DeleteObject(bitmap_);
    } else {
        original_ = previous;
    }
    bitmap_ = bitmap;
    bits_ = static_cast<uint32_t*>(bits);
    width_ = width;
    height_ = height;
}

void Canvas::fill(COLORREF colour)
{
    const uint32_t pixel = 0xFF000000u | GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
    std::ranges::fill(pixels(), pixel);
}

void Canvas::makeOpaque()
{
    GdiFlush();
    for (uint32_t& pixel : pixels()) {
        pixel |= 0xFF000000u;
    }
}

bool Snapshot::matches(const Canvas& canvas) const
{
    return canvas.width() == width && canvas.height() == height && std::ranges::equal(canvas.pixels(), pixels);
}

void Snapshot::take(const Canvas& canvas)
{
    width = canvas.width();
    height = canvas.height();
    pixels.assign(canvas.pixels().begin(), canvas.pixels().end());
}

} // namespace orvalin::devhost
