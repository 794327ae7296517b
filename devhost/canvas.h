#pragma once

// A 32-bit top-down bitmap in a memory device context: what the stand-ins draw
// captured and composed pixels into.

#include <windows.h>

#include <cstdint>
#include <span>
#include <vector>

namespace orvalin::devhost {

class Canvas {
public:
    Canvas();
    ~Canvas();
    Canvas(const Canvas&) = delete;
    Canvas& operator=(const Canvas&) = delete;

    // Keeps the pixels when the size is unchanged; otherwise they start black.
    void resize(int width, int height);

    HDC dc() const noexcept { return dc_; }
    int width() const noexcept { return width_; }
    int height() const noexcept { return height_; }
    // BGRA, rows top to bottom, no padding.
    std::span<uint32_t> pixels() noexcept { return {bits_, static_cast<size_t>(width_) * height_}; }
    std::span<const uint32_t> pixels() const noexcept { return {bits_, static_cast<size_t>(width_) * height_}; }

    void fill(COLORREF colour);
    // GDI leaves alpha at 0; captured pixels are opaque.
    void makeOpaque();

private:
    HDC dc_ = nullptr;
    HBITMAP bitmap_ = nullptr;
    HGDIOBJ original_ = nullptr;
    uint32_t* bits_ = nullptr;
    int width_ = 0;
    int height_ = 0;
};

// A premultiplied BGRA pixel over another, each channel rounded.
inline uint32_t over(uint32_t source, uint32_t destination)
{
    if (source >> 24 == 0xFF || destination == 0) {
        return source;
    }
    if (source == 0) {
        return destination;
    }
    const uint32_t transparency = 255 - (source >> 24);
    uint32_t result = 0;
    for (const int shift : {0, 8, 16, 24}) {
        const uint32_t value = (source >> shift & 0xFF) + ((destination >> shift & 0xFF) * transparency + 127) / 255;
        result |= (value < 255 ? value : 255) << shift;
    }
    return result;
}

// A copy of a canvas's pixels, to tell whether the content changed.
struct Snapshot {
    int width = 0;
    int height = 0;
    std::vector<uint32_t> pixels;

    bool matches(const Canvas& canvas) const;
    void take(const Canvas& canvas);
};

} // namespace orvalin::devhost
