#pragma once

// Drawing the main window from the state, whole, on every paint.

#include "desktop/layout.h"
#include "desktop/state.h"

#include <d2d1.h>
#include <dwrite.h>

#include <cstdint>
#include <string_view>

namespace orvalin {

// Draws everything between BeginPaint and EndPaint; the render target and brush are
// made on the first paint and again after the device was lost.
void renderWindow(DesktopState& state, HDC paintDC);

// The helpers and controls of one frame, all in DIPs, all with the single brush.
class Canvas {
public:
    Canvas(const DesktopState& state, const Layout& layout) noexcept;

    const DesktopState& state() const noexcept { return state_; }
    const Layout& layout() const noexcept { return layout_; }

    void fillRoundedRect(const D2D1_RECT_F& rect, float radius, uint32_t rgb, float opacity) const;
    void strokeRoundedRect(const D2D1_RECT_F& rect, uint32_t rgb, float opacity) const;
    void drawRoundedOutline(const D2D1_RECT_F& rect, float radius, float width, uint32_t rgb, float opacity) const;
    void drawLabel(std::wstring_view text, IDWriteTextFormat* format, const D2D1_RECT_F& rect, uint32_t rgb,
                   float opacity = 1) const;
    void drawLine(D2D1_POINT_2F from, D2D1_POINT_2F to, uint32_t rgb, float width) const;
    void fillCircle(D2D1_POINT_2F centre, float radius, uint32_t rgb) const;
    void drawCircle(D2D1_POINT_2F centre, float radius, float width, uint32_t rgb) const;

    // Focus rings show only with keyboard cues, the focus in the window, on the focused item.
    bool showsFocus(int32_t id) const;
    void drawFocusRing(int32_t id, uint32_t rgb) const;

    void drawButton(int32_t id, std::wstring_view text) const;
    void drawSwitch(D2D1_POINT_2F centre, bool on, bool hot) const;
    void drawToggleRow(int32_t id, std::wstring_view text, bool on) const;
    void drawTargetGlyph(D2D1_POINT_2F centre, float scale, bool isWindow, uint32_t rgb) const;

private:
    ID2D1Brush* paint(uint32_t rgb, float opacity) const;

    const DesktopState& state_;
    const Layout& layout_;
    ID2D1RenderTarget* target_;
    ID2D1SolidColorBrush* brush_;
};

// The content column of the current page (pages.cpp).
void drawPage(const Canvas& canvas);

// The page header shared by every page.
void drawPageHeader(const Canvas& canvas);

// Targets that run now: what the header's pill and the Targets subtitle count.
int32_t activeTargetCount(const DesktopState& state);

// Shrunk by `inset` on every side.
D2D1_RECT_F inset(const D2D1_RECT_F& rect, float by);

float middleOf(const D2D1_RECT_F& rect);

} // namespace orvalin
