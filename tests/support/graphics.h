#pragma once

// Pixels read back from textures and from the screen, as window images hold them.

#include "capture/device.h"
#include "tests/support/window_image.h"

#include <windows.h>
#include <d3d11.h>

#include <cstdint>

namespace orvalin::testing {

// A B8G8R8A8 texture, copied through a staging texture; withAlpha keeps each pixel's
// alpha in its top byte.
Image readTexture(const Device& device, ID3D11Texture2D* texture, bool withAlpha = false);

// What the screen shows in the rectangle (screen coordinates).
Image screenshot(const RECT& area);

// A COLORREF as a pixel of an Image (0xRRGGBB).
constexpr uint32_t pixelOf(COLORREF colour)
{
    return static_cast<uint32_t>(GetRValue(colour)) << 16 | GetGValue(colour) << 8 | GetBValue(colour);
}

} // namespace orvalin::testing
