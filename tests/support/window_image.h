#pragma once

// Pixels of a window, and PNG files of them.

#include <windows.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace orvalin::testing {

struct Image {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels; // 0xRRGGBB, rows top down

    // Throws for a point outside, such as any point of the empty image of a failed capture.
    uint32_t at(int x, int y) const
    {
        if (x < 0 || y < 0 || x >= width || y >= height) {
            throw std::out_of_range("pixel outside the image");
        }
        return pixels[static_cast<size_t>(y) * width + x];
    }
    Image crop(const RECT& area) const;
};

// The client area as the window drew it: read from its own DC, so covering windows do not
// matter (for another process's window, with the test display's compositing manager).
Image captureClient(HWND window);

Image loadPng(const std::wstring& path); // empty when the file cannot be read
void savePng(const Image& image, const std::wstring& path);

// The largest difference of one colour channel.
int channelDistance(uint32_t a, uint32_t b);

// a over b with opacity, per channel, as a blend of colours #RRGGBB.
uint32_t blend(uint32_t a, float opacity, uint32_t b);

} // namespace orvalin::testing
