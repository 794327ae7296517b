#pragma once

// A text as the main window's text formats draw it, for comparison with the window.

#include "tests/support/window_image.h"

#include <d2d1.h>
#include <dwrite.h>
#include <gtest/gtest.h>

#include <string_view>
#include <vector>

namespace orvalin::testing {

// The window is cleared with this at 93 %: the host grants the translucent backdrop, and
// the cleared pixels read back premultiplied.
inline constexpr uint32_t windowBackground = 0x12161C;
inline constexpr float backdropOpacity = 0.93f;

// A fill under the text, drawn over the window background in order.
struct Underlay {
    uint32_t rgb;
    float opacity;
};

// The window's client area with only the background, the underlays and the text in
// `rect`, drawn as the window draws a label (grayscale, clipped, natural measuring).
Image renderLabel(ID2D1Factory* factory, SIZE client, const D2D1_COLOR_F& background,
                  const std::vector<Underlay>& underlays, std::wstring_view text, IDWriteTextFormat* format,
                  const D2D1_RECT_F& rect, uint32_t rgb);

// The window image shows exactly that label inside `compared` (the label's own
// rectangle, or part of it when other drawings share the rectangle).
::testing::AssertionResult showsLabel(const Image& window, ID2D1Factory* factory, std::wstring_view text,
                                      IDWriteTextFormat* format, const D2D1_RECT_F& rect, uint32_t rgb,
                                      const std::vector<Underlay>& underlays, const RECT& compared);

} // namespace orvalin::testing
