#pragma once

// Direct3D devices for tests, and pixels read back from textures and the screen.

#include "capture/worker.h"

#include <windows.h>
#include <d3d11.h>

#include <cstdint>
#include <vector>

namespace orvalin::testing {

// A device as a capture worker makes it: the default adapter, BGRA support.
Device createTestDevice();

// Pixels as 0xAARRGGBB, rows top to bottom.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    uint32_t at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

// A B8G8R8A8 texture, copied through a staging texture.
Image readTexture(const Device& device, ID3D11Texture2D* texture);

// What the screen shows in the rectangle (screen coordinates).
Image screenshot(const RECT& area);

// A COLORREF as an opaque pixel of an Image.
constexpr uint32_t opaque(COLORREF colour)
{
    return 0xFF000000u | GetRValue(colour) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

} // namespace orvalin::testing
