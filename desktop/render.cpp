#include "desktop/render.h"

#include "base/errors.h"
#include "desktop/commands.h"
#include "desktop/palette.h"
#include "desktop/texts.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace orvalin {
namespace {

constexpr float iconStroke = 1.6f;
constexpr float gearToothStroke = 2.5f;
constexpr float iconCentreX = 25; // the middle of the collapsed sidebar
constexpr float labelFadeStart = 134; // sidebar width at which the labels begin to show
constexpr float labelFadeLength = 24;

D2D1_ROUNDED_RECT rounded(const D2D1_RECT_F& rect, float radius)
{
    return {rect, radius, radius};
}

void createDeviceResources(DesktopState& state)
{
    if (!state.drawing.renderTarget) {
        const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
            D2D1_RENDER_TARGET_TYPE_DEFAULT,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 0, 0,
            D2D1_RENDER_TARGET_USAGE_NONE, D2D1_FEATURE_LEVEL_DEFAULT);
        checkHresult(state.drawing.d2dFactory->CreateDCRenderTarget(&properties, &state.drawing.renderTarget));
    }
    if (!state.drawing.brush) {
        checkHresult(state.drawing.renderTarget->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0, 1), &state.drawing.brush));
    }
}

// The device was lost: the next paint makes the target and brush again.
void dropDeviceResources(DesktopState& state)
{
    state.drawing.brush.Reset();
    state.drawing.renderTarget.Reset();
    repaint(state);
}

std::wstring_view sidebarLabel(const DesktopState& state, int32_t id)
{
    if (id == NavOverlay) {
        return state.overlayOn ? texts::overlayEntryOn : texts::overlayEntryOff;
    }
    return pageNames[static_cast<size_t>(id)];
}

void drawCornerBrackets(const Canvas& canvas, D2D1_POINT_2F centre, float halfWidth, float halfHeight, float armX,
                        float armY, uint32_t ink)
{
    for (const float sx : {-1.0f, 1.0f}) {
        for (const float sy : {-1.0f, 1.0f}) {
            const D2D1_POINT_2F corner{centre.x + sx * halfWidth, centre.y + sy * halfHeight};
            canvas.drawLine(corner, {centre.x + sx * armX, corner.y}, ink, iconStroke);
            canvas.drawLine(corner, {corner.x, centre.y + sy * armY}, ink, iconStroke);
        }
    }
}

void drawOverlayIcon(const Canvas& canvas, float cy, uint32_t ink)
{
    const DesktopState& state = canvas.state();
    const uint32_t colour = state.overlayOn ? palette::overlayIconOn : ink;
    canvas.drawCircle({iconCentreX, cy + 1}, 7, iconStroke, colour);
    // The power symbol's gap, cut by painting the entry's background over the ring.
    canvas.fillRoundedRect({22, cy - 8, 28, cy - 4}, 0,
                           state.view.hoveredItem == NavOverlay ? palette::overlayIconGapHovered : palette::overlayIconGap,
                           1);
    canvas.drawLine({iconCentreX, cy - 10}, {iconCentreX, cy - 2}, colour, iconStroke);
}

void drawGearIcon(const Canvas& canvas, float cy, uint32_t ink)
{
    const D2D1_POINT_2F centre{iconCentreX, cy};
    canvas.drawCircle(centre, 7, iconStroke, ink);
    canvas.drawCircle(centre, 2.5f, iconStroke, ink);
    for (int i = 0; i < 8; ++i) {
        const float angle = static_cast<float>(i) * std::numbers::pi_v<float> / 4;
        const float dx = std::cos(angle);
        const float dy = std::sin(angle);
        canvas.drawLine({centre.x + 7 * dx, cy + 7 * dy}, {centre.x + 10 * dx, cy + 10 * dy}, ink, gearToothStroke);
    }
}

void drawSidebarIcon(const Canvas& canvas, int32_t id, float cy, uint32_t ink)
{
    switch (id) {
    case NavTargets:
        canvas.drawRoundedOutline({16, cy - 7, 34, cy + 7}, 2, iconStroke, ink, 1);
        canvas.drawLine({16, cy - 3}, {34, cy - 3}, ink, iconStroke);
        break;
    case NavAddWindow:
        canvas.drawRoundedOutline({16, cy - 7, 34, cy + 7}, 0, iconStroke, ink, 1);
        canvas.drawLine({16, cy - 3}, {34, cy - 3}, ink, iconStroke);
        break;
    case NavAddRegion:
        drawCornerBrackets(canvas, {iconCentreX, cy}, 9, 7, 4, 3, ink);
        break;
    case NavEffects:
        for (const auto& [dy, handleX] : {std::pair{-6.0f, 22.0f}, {0.0f, 29.0f}, {6.0f, 22.0f}}) {
            const float y = cy + dy;
            canvas.drawLine({16, y}, {34, y}, ink, iconStroke);
            canvas.fillRoundedRect({handleX - 1.5f, y - 3, handleX + 1.5f, y + 3}, 1, ink, 1);
        }
        break;
    case NavOverlay:
        drawOverlayIcon(canvas, cy, ink);
        break;
    default:
        drawGearIcon(canvas, cy, ink);
        break;
    }
}

void drawSidebarEntry(const Canvas& canvas, int32_t id)
{
    const DesktopState& state = canvas.state();
    const D2D1_RECT_F r = canvas.layout().commandRects[id];
    const bool selected = id == state.view.page;
    const float cy = middleOf(r);
    const uint32_t ink = selected ? palette::entrySelectedInk : palette::entryInk;
    if (selected || state.view.hoveredItem == id) {
        canvas.fillRoundedRect(r, 8, selected ? palette::entrySelectedFill : palette::entryHoveredFill,
                               state.view.pressedItem == id ? palette::entryPressedFillOpacity : palette::entryFillOpacity);
        if (selected) {
            canvas.fillRoundedRect({7, r.top + 10, 10, r.bottom - 10}, 1.5f, palette::accentBar, 1);
        }
    }
    drawSidebarIcon(canvas, id, cy, ink);
    if (state.view.sidebarWidth > labelFadeStart) {
        const float fade = std::min((state.view.sidebarWidth - labelFadeStart) / labelFadeLength, 1.0f);
        canvas.drawLabel(sidebarLabel(state, id), state.drawing.bodyFormat.Get(), {48, r.top, 160, r.bottom}, ink, fade);
    }
    if (canvas.showsFocus(id)) {
        canvas.strokeRoundedRect(inset(r, 2), palette::quietFocusRing, 1);
    }
}

void drawSidebar(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const Layout& layout = canvas.layout();
    const float width = state.view.sidebarWidth;
    canvas.fillRoundedRect(layout.sidebarArea, 0, palette::sidebarBackground, 1);
    canvas.drawLine({width - 0.5f, 0}, {width - 0.5f, layout.sidebarArea.bottom}, palette::separator, 1);
    const float separatorY = layout.commandRects[NavOverlay].top - 6;
    canvas.drawLine({10, separatorY}, {width - 10, separatorY}, palette::separator, 1);
    for (int32_t id = NavTargets; id <= NavSettings; ++id) {
        drawSidebarEntry(canvas, id);
    }
}

void drawHint(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const bool shown = state.view.hintVisible && state.view.hintItem >= NavTargets && state.view.hintItem <= NavSettings
        && (state.view.pointerOverNavigation || GetFocus() == state.mainWindow);
    if (!shown) {
        return;
    }
    const D2D1_RECT_F r = canvas.layout().commandRects[state.view.hintItem];
    const D2D1_RECT_F bubble{state.view.sidebarWidth + 6, r.top + 4, state.view.sidebarWidth + 90, r.bottom - 4};
    canvas.fillRoundedRect(bubble, 6, palette::hintFill, 1);
    canvas.drawRoundedOutline(bubble, 8, 1, palette::hintOutline, palette::hintOutlineOpacity);
    canvas.drawLabel(pageNames[static_cast<size_t>(state.view.hintItem)], state.drawing.buttonFormat.Get(), bubble,
                     palette::hintText);
}

void drawFrame(DesktopState& state, const Layout& layout)
{
    const Canvas canvas(state, layout);
    drawPage(canvas);
    if (!state.statusText.empty()) {
        canvas.drawLabel(state.statusText, state.drawing.captionFormat.Get(), layout.statusArea, palette::statusText);
    }
    state.drawing.renderTarget->PushAxisAlignedClip(layout.sidebarArea, D2D1_ANTIALIAS_MODE_ALIASED);
    drawSidebar(canvas);
    state.drawing.renderTarget->PopAxisAlignedClip();
    drawHint(canvas);
}

D2D1_COLOR_F colorOf(uint32_t rgb, float opacity)
{
    return D2D1::ColorF(rgb, opacity);
}

} // namespace

D2D1_RECT_F inset(const D2D1_RECT_F& rect, float by)
{
    return {rect.left + by, rect.top + by, rect.right - by, rect.bottom - by};
}

float middleOf(const D2D1_RECT_F& rect)
{
    return (rect.top + rect.bottom) / 2;
}

int32_t activeTargetCount(const DesktopState& state)
{
    if (state.closing || !state.overlayOn) {
        return 0;
    }
    return static_cast<int32_t>(std::count_if(state.targets.begin(), state.targets.end(), [](const auto& t) {
        return t->enabled && !t->removed && !t->failed && !t->minimized && t->worker.joinable();
    }));
}

void renderWindow(DesktopState& state, HDC paintDC)
{
    RECT client{};
    GetClientRect(state.mainWindow, &client);
    if (IsRectEmpty(&client)) {
        return;
    }
    createDeviceResources(state);
    checkHresult(state.drawing.renderTarget->BindDC(paintDC, &client));
    const auto dpi = static_cast<float>(GetDpiForWindow(state.mainWindow));
    state.drawing.renderTarget->SetDpi(dpi, dpi);
    state.drawing.renderTarget->SetTextAntialiasMode(D2D1_TEXT_ANTIALIAS_MODE_GRAYSCALE); // the surface carries alpha
    const Layout layout = computeLayout(state);
    state.drawing.renderTarget->BeginDraw();
    state.drawing.renderTarget->Clear(
        colorOf(palette::windowBackground, state.backdropActive ? palette::backdropOpacity : 1.0f));
    drawFrame(state, layout);
    const HRESULT hr = state.drawing.renderTarget->EndDraw();
    if (hr == static_cast<HRESULT>(D2DERR_RECREATE_TARGET)) {
        dropDeviceResources(state);
        return;
    }
    checkHresult(hr);
}

void drawPageHeader(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const D2D1_RECT_F header = canvas.layout().headerArea;
    canvas.drawLabel(pageNames[static_cast<size_t>(state.view.page)], state.drawing.titleFormat.Get(), header, palette::pageTitle);
    const int32_t active = activeTargetCount(state);
    const float x0 = header.right - 102;
    const float cy = middleOf(header);
    canvas.fillRoundedRect({x0, cy - 3.5f, x0 + 7, cy + 3.5f}, 3.5f,
                           active > 0 ? palette::pillDotActive : palette::pillDotIdle, 1);
    const wchar_t* pill = active > 0 ? texts::pillActive : (state.overlayOn ? texts::pillIdle : texts::pillOverlayOff);
    canvas.drawLabel(pill, state.drawing.captionFormat.Get(), {x0 + 13, header.top, header.right, header.bottom},
                     palette::pillText);
}

Canvas::Canvas(const DesktopState& state, const Layout& layout) noexcept
    : state_(state), layout_(layout), target_(state.drawing.renderTarget.Get()), brush_(state.drawing.brush.Get())
{
}

ID2D1Brush* Canvas::paint(uint32_t rgb, float opacity) const
{
    brush_->SetColor(colorOf(rgb, opacity));
    return brush_;
}

void Canvas::fillRoundedRect(const D2D1_RECT_F& rect, float radius, uint32_t rgb, float opacity) const
{
    target_->FillRoundedRectangle(rounded(rect, radius), paint(rgb, opacity));
}

void Canvas::strokeRoundedRect(const D2D1_RECT_F& rect, uint32_t rgb, float opacity) const
{
    drawRoundedOutline(rect, 8, 1, rgb, opacity);
}

void Canvas::drawRoundedOutline(const D2D1_RECT_F& rect, float radius, float width, uint32_t rgb,
                                float opacity) const
{
    target_->DrawRoundedRectangle(rounded(rect, radius), paint(rgb, opacity), width);
}

void Canvas::drawLabel(std::wstring_view text, IDWriteTextFormat* format, const D2D1_RECT_F& rect, uint32_t rgb,
                       float opacity) const
{
    target_->DrawText(text.data(), static_cast<UINT32>(text.size()), format, rect, paint(rgb, opacity),
                      D2D1_DRAW_TEXT_OPTIONS_CLIP, DWRITE_MEASURING_MODE_NATURAL);
}

void Canvas::drawLine(D2D1_POINT_2F from, D2D1_POINT_2F to, uint32_t rgb, float width) const
{
    target_->DrawLine(from, to, paint(rgb, 1), width);
}

void Canvas::fillCircle(D2D1_POINT_2F centre, float radius, uint32_t rgb) const
{
    target_->FillEllipse(D2D1::Ellipse(centre, radius, radius), paint(rgb, 1));
}

void Canvas::drawCircle(D2D1_POINT_2F centre, float radius, float width, uint32_t rgb) const
{
    target_->DrawEllipse(D2D1::Ellipse(centre, radius, radius), paint(rgb, 1), width);
}

bool Canvas::showsFocus(int32_t id) const
{
    return state_.view.keyboardCues && GetFocus() == state_.mainWindow && state_.view.focusedItem == id;
}

void Canvas::drawFocusRing(int32_t id, uint32_t rgb) const
{
    if (showsFocus(id)) {
        strokeRoundedRect(inset(layout_.commandRects[id], 2), rgb, 1);
    }
}

void Canvas::drawButton(int32_t id, std::wstring_view text) const
{
    const D2D1_RECT_F r = layout_.commandRects[id];
    const bool enabled = isCommandAvailable(state_, id);
    const bool hovered = enabled && state_.view.hoveredItem == id;
    const bool pressed = hovered && state_.view.pressedItem == id;
    const bool primary = enabled && (id == StartPicker || (id == AddWindow && state_.view.listMode));
    const palette::ButtonColors& colours = primary ? palette::primaryButton : palette::secondaryButton;
    const uint32_t fill = pressed ? colours.pressedFill : (hovered ? colours.hoveredFill : colours.fill);
    fillRoundedRect(r, 8, fill, enabled ? 1.0f : palette::disabledButtonOpacity);
    const float outline = hovered ? palette::hoveredOutlineOpacity
                                  : (enabled ? palette::enabledOutlineOpacity : palette::disabledOutlineOpacity);
    strokeRoundedRect(r, colours.outline, outline);
    drawFocusRing(id, palette::focusRing);
    drawLabel(text, state_.drawing.buttonFormat.Get(), r, enabled ? colours.text : palette::disabledButtonText);
}

void Canvas::drawSwitch(D2D1_POINT_2F centre, bool on, bool hot) const
{
    const uint32_t track = on ? (hot ? palette::switchTrackOnHot : palette::switchTrackOn)
                              : (hot ? palette::switchTrackOffHot : palette::switchTrackOff);
    fillRoundedRect({centre.x - 21, centre.y - 11, centre.x + 21, centre.y + 11}, 11, track, 1);
    const float k = on ? centre.x + 10 : centre.x - 10;
    fillRoundedRect({k - 8, centre.y - 8, k + 8, centre.y + 8}, 8, palette::switchKnob, 1);
}

void Canvas::drawToggleRow(int32_t id, std::wstring_view text, bool on) const
{
    const D2D1_RECT_F r = layout_.commandRects[id];
    const bool hovered = state_.view.hoveredItem == id;
    if (hovered) {
        fillRoundedRect(r, 8, palette::switchRowHover,
                        state_.view.pressedItem == id ? palette::switchRowPressedOpacity : palette::switchRowHoverOpacity);
    }
    drawSwitch({r.right - 24, middleOf(r)}, on, hovered);
    drawLabel(text, state_.drawing.labelFormat.Get(), {r.left + 5, r.top, r.right - 57, r.bottom}, palette::switchRowLabel);
    drawFocusRing(id, palette::focusRing);
}

void Canvas::drawTargetGlyph(D2D1_POINT_2F centre, float scale, bool isWindow, uint32_t rgb) const
{
    const float s = scale;
    if (isWindow) {
        drawRoundedOutline({centre.x - 9 * s, centre.y - 7 * s, centre.x + 9 * s, centre.y + 7 * s}, 2, iconStroke,
                           rgb, 1);
        drawLine({centre.x - 9 * s, centre.y - 3 * s}, {centre.x + 9 * s, centre.y - 3 * s}, rgb, iconStroke);
        return;
    }
    drawCornerBrackets(*this, centre, 9 * s, 7 * s, 4 * s, 3 * s, rgb);
}

} // namespace orvalin
