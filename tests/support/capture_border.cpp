#include "tests/support/capture_border.h"

#include "devhost/capture_border.h"
#include "tests/support/graphics.h"

#include <cstdio>

namespace orvalin::testing {
namespace {

struct Ring {
    size_t coloured = 0;
    size_t length = 0;
};

// The one-pixel ring `depth` pixels inside the bounds, read as four strips of the screen.
Ring ringAt(const RECT& bounds, int depth)
{
    const RECT inner{bounds.left + depth, bounds.top + depth, bounds.right - depth, bounds.bottom - depth};
    const RECT strips[] = {
        {inner.left, inner.top, inner.right, inner.top + 1},
        {inner.left, inner.bottom - 1, inner.right, inner.bottom},
        {inner.left, inner.top + 1, inner.left + 1, inner.bottom - 1},
        {inner.right - 1, inner.top + 1, inner.right, inner.bottom - 1},
    };
    const uint32_t colour = pixelOf(devhost::captureBorderColour);
    Ring ring;
    for (const RECT& strip : strips) {
        const Image image = screenshot(strip);
        for (const uint32_t pixel : image.pixels) {
            ring.coloured += pixel == colour ? 1 : 0;
        }
        ring.length += image.pixels.size();
    }
    return ring;
}

} // namespace

bool showsCaptureBorder(const RECT& bounds)
{
    for (int depth = 0; depth < devhost::captureBorderWidth; ++depth) {
        const Ring ring = ringAt(bounds, depth);
        if (ring.coloured != ring.length) {
            return false;
        }
    }
    return ringAt(bounds, devhost::captureBorderWidth).coloured == 0;
}

bool showsNoCaptureBorderPixel(const RECT& bounds)
{
    for (int depth = 0; depth < devhost::captureBorderWidth; ++depth) {
        if (ringAt(bounds, depth).coloured != 0) {
            return false;
        }
    }
    return true;
}

std::string describeCaptureBorder(const RECT& bounds)
{
    std::string text = "border-coloured pixels of the rings inside the bounds:";
    for (int depth = 0; depth <= devhost::captureBorderWidth; ++depth) {
        const Ring ring = ringAt(bounds, depth);
        char part[48];
        std::snprintf(part, sizeof part, " %zu of %zu", ring.coloured, ring.length);
        text += part;
    }
    return text;
}

} // namespace orvalin::testing
