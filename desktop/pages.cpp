#include "desktop/captions.h"
#include "desktop/commands.h"
#include "desktop/page_items.h"
#include "desktop/palette.h"
#include "desktop/render.h"
#include "desktop/shortcuts.h"
#include "desktop/texts.h"
#include "desktop/tint_presets.h"

#include <algorithm>
#include <cwchar>
#include <string>

namespace orvalin {
namespace {

uint32_t rgbOf(COLORREF colour)
{
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

void drawWindowList(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const D2D1_RECT_F F = canvas.layout().listArea;
    const D2D1_RECT_F A = canvas.layout().candidateRowsArea;
    canvas.fillRoundedRect(F, 8, palette::listFrameFill, palette::listFrameFillOpacity);
    canvas.strokeRoundedRect(F, palette::listFrameOutline, palette::listFrameOutlineOpacity);
    const int32_t rows = visibleCandidateRows(state);
    const auto count = static_cast<int32_t>(state.candidates.size());
    const int32_t end = std::min(state.view.candidateScroll + rows, count);
    for (int32_t i = state.view.candidateScroll; i < end; ++i) {
        const D2D1_RECT_F box = candidateRowRect(state, i - state.view.candidateScroll);
        const float t = box.top;
        const bool selected = i == state.view.selectedCandidate;
        if (selected) {
            canvas.fillRoundedRect(box, 5, palette::listSelectedFill, palette::listSelectedFillOpacity);
            canvas.fillRoundedRect({A.left + 2, t + 7, A.left + 5, t + 20}, 1.5f, palette::listAccentBar, 1);
        }
        canvas.drawLabel(state.candidates[static_cast<size_t>(i)].title, state.drawing.bodyFormat.Get(),
                         {A.left + 12, t, A.right - 5, box.bottom},
                         selected ? palette::listSelectedText : palette::listText);
    }
    if (count == 0) {
        canvas.drawLabel(texts::noWindowsAvailable, state.drawing.bodyFormat.Get(),
                         {A.left + 12, A.top, A.right, A.top + candidateRowPitch}, palette::listEmptyText);
    }
    const int32_t maxScroll = maxCandidateScroll(state);
    if (maxScroll > 0) {
        const float h = A.bottom - A.top;
        const float th = std::max(static_cast<float>(rows) * h / static_cast<float>(count), 16.0f);
        const float top = A.top + static_cast<float>(state.view.candidateScroll) * (h - th) / static_cast<float>(maxScroll);
        canvas.fillRoundedRect({F.right - 8, top, F.right - 5, top + th}, 1.5f, palette::listThumb,
                               palette::listThumbOpacity);
    }
    if (canvas.showsFocus(WindowList)) {
        canvas.strokeRoundedRect(F, palette::quietFocusRing, 1);
    }
}

void drawTargetRow(const Canvas& canvas, const Target& target, const D2D1_RECT_F& r)
{
    const DesktopState& state = canvas.state();
    const float cy = middleOf(r);
    const bool hovered = &target == state.view.hoveredTarget;
    const bool focused = canvas.showsFocus(TargetRow) && &target == state.view.selectedTarget;
    canvas.fillRoundedRect(r, 8, hovered ? palette::rowHoveredFill : palette::rowFill, 1);
    canvas.drawRoundedOutline(r, 8, 1, focused ? palette::rowFocusedOutline : palette::rowOutline,
                              focused ? palette::rowFocusedOutlineOpacity : palette::rowOutlineOpacity);
    const float x = r.left + 27;
    canvas.fillRoundedRect({x - 16, cy - 16, x + 16, cy + 16}, 8, palette::iconBadge, 1);
    canvas.drawTargetGlyph({x, cy}, 1, target.window != nullptr, palette::targetGlyph);
    canvas.drawLabel(target.name, state.drawing.labelFormat.Get(), {r.left + 51, r.top + 6, r.right - 105, cy},
                     palette::targetName);
    canvas.drawLabel(targetDetail(state, target), state.drawing.captionFormat.Get(), {r.left + 51, cy, r.right - 105, r.bottom - 6},
                     palette::targetDetail);
    canvas.drawSwitch({r.right - 74, cy}, target.enabled && !target.failed, hovered && !state.view.hoveredOnRemove);
    const float bx = r.right - 19;
    if (hovered && state.view.hoveredOnRemove) {
        canvas.fillRoundedRect({bx - 14, cy - 14, bx + 14, cy + 14}, 7, palette::removeHover, 1);
    }
    canvas.drawLine({bx - 5, cy - 5}, {bx + 5, cy + 5}, palette::removeCross, 1.5f);
    canvas.drawLine({bx - 5, cy + 5}, {bx + 5, cy - 5}, palette::removeCross, 1.5f);
}

void drawTargetsThumb(const Canvas& canvas, int32_t n)
{
    const DesktopState& state = canvas.state();
    const int32_t maxScroll = maxTargetScroll(state);
    if (maxScroll <= 0) {
        return;
    }
    const D2D1_RECT_F list = canvas.layout().listArea;
    const int32_t rows = visibleTargetRows(state);
    const float h = static_cast<float>(rows) * targetRowPitch - (targetRowPitch - targetRowHeight);
    const float th = std::max(static_cast<float>(rows) * h / static_cast<float>(n), 14.0f);
    const float top = list.top + (h - th) * static_cast<float>(state.view.targetScroll) / static_cast<float>(maxScroll);
    canvas.fillRoundedRect({list.right - 3, top, list.right, top + th}, 1.5f, palette::targetsThumb,
                           palette::targetsThumbOpacity);
}

void drawTargetsPage(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const Layout& layout = canvas.layout();
    const D2D1_RECT_F header = layout.headerArea;
    const D2D1_RECT_F list = layout.listArea;
    canvas.drawLabel(pageSubtitle(state), state.drawing.captionFormat.Get(), subtitleArea(state, layout),
                     palette::targetsCaption);
    const int32_t n = visibleTargetCount(state);
    if (n == 0) {
        canvas.drawLabel(texts::noTargets, state.drawing.bodyFormat.Get(), {list.left, list.top, list.right, list.top + 32},
                         palette::targetsCaption);
    }
    const int32_t rows = visibleTargetRows(state);
    for (int32_t k = 0; k < rows; ++k) {
        const Target* target = nthVisibleTarget(state, state.view.targetScroll + k);
        if (!target) {
            break;
        }
        drawTargetRow(canvas, *target, targetRowRect(state, k));
    }
    drawTargetsThumb(canvas, n);
    canvas.drawButton(AddWindow, commandLabel(state, AddWindow));
    canvas.drawButton(AddRegion, commandLabel(state, AddRegion));
    const D2D1_RECT_F e = layout.commandRects[EditEffects];
    canvas.drawLine({header.left, e.top - 6}, {header.right, e.top - 6}, palette::footerSeparator, 1);
    if (state.view.hoveredItem == EditEffects) {
        canvas.fillRoundedRect(e, 7, palette::editEffectsHover, 1);
    }
    canvas.drawFocusRing(EditEffects, palette::focusRing);
    canvas.drawLabel(commandLabel(state, EditEffects), state.drawing.buttonFormat.Get(), e, palette::editEffectsText);
    canvas.drawLabel(texts::sharedEffectsNote, state.drawing.captionFormat.Get(), {header.left, e.top, e.left - 8, e.bottom},
                     palette::targetsCaption);
}

void drawCard(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const Layout& layout = canvas.layout();
    const bool window = state.view.page == AddWindowPage;
    canvas.fillRoundedRect(layout.cardArea, 8, palette::cardFill, 1);
    canvas.strokeRoundedRect(layout.cardArea, palette::cardOutline, palette::cardOutlineOpacity);
    const D2D1_RECT_F icon = layout.cardIconArea;
    canvas.drawTargetGlyph({(icon.left + icon.right) / 2, middleOf(icon)}, 2.3f, window, palette::cardGlyph);
    canvas.drawLabel(pageText(state, Role::CardHeading), state.drawing.headingFormat.Get(), layout.cardTitleArea, palette::heading);
    canvas.drawLabel(pageText(state, Role::CardText), state.drawing.descriptionFormat.Get(), layout.cardTextArea,
                     palette::description);
    canvas.drawButton(StartPicker, commandLabel(state, StartPicker));
    if (window) {
        canvas.drawButton(ChooseFromList, commandLabel(state, ChooseFromList));
    }
    canvas.drawButton(Cancel, commandLabel(state, Cancel));
}

void drawAddPage(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    if (!state.view.listMode) {
        drawCard(canvas);
        return;
    }
    canvas.drawButton(StartPicker, commandLabel(state, StartPicker));
    canvas.drawButton(AddWindow, commandLabel(state, AddWindow));
    canvas.drawButton(Cancel, commandLabel(state, Cancel));
}

void drawSettingsPage(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    canvas.drawLabel(pageSubtitle(state), state.drawing.captionFormat.Get(), subtitleArea(state, canvas.layout()),
                     palette::description);
    const D2D1_RECT_F r = canvas.layout().commandRects[AutoCollapse];
    const float cy = middleOf(r);
    const bool hot = state.view.hoveredItem == AutoCollapse;
    canvas.fillRoundedRect(r, 8, hot ? palette::settingsCardHovered : palette::settingsCardFill, 1);
    canvas.strokeRoundedRect(r, palette::settingsCardOutline, palette::settingsCardOutlineOpacity);
    canvas.drawSwitch({r.right - 34, cy}, !state.view.sidebarPinned, hot);
    canvas.drawLabel(commandLabel(state, AutoCollapse), state.drawing.labelFormat.Get(), {r.left + 24, cy - 23, r.right - 64, cy + 1},
                     palette::heading);
    canvas.drawLabel(texts::autoCollapseDescription, state.drawing.captionFormat.Get(),
                     {r.left + 24, cy + 1, r.right - 64, cy + 23}, palette::description);
    canvas.drawFocusRing(AutoCollapse, palette::focusRing);
    drawShortcuts(canvas);
}

struct SliderSpec {
    int32_t id;
    int32_t value;
    int32_t maximum;
    bool on;
};

void drawSlider(const Canvas& canvas, const SliderSpec& slider)
{
    const DesktopState& state = canvas.state();
    const D2D1_RECT_F r = canvas.layout().commandRects[slider.id];
    const float R = canvas.layout().headerArea.right;
    const float cy = middleOf(r);
    const float x0 = r.left + 8;
    const float x1 = r.right - 8;
    const float p = x0 + static_cast<float>(slider.value) * (x1 - x0) / static_cast<float>(slider.maximum);
    canvas.fillRoundedRect({x0, cy - 2, x1, cy + 2}, 2, palette::sliderTrack, 1);
    if (slider.value != 0) {
        canvas.fillRoundedRect({x0, cy - 2, p, cy + 2}, 2, slider.on ? palette::sliderFillOn : palette::sliderFillOff,
                               1);
    }
    const float k = state.view.hoveredItem == slider.id || state.view.pressedItem == slider.id ? 8.0f : 7.0f;
    canvas.fillRoundedRect({p - k, cy - k, p + k, cy + k}, k, slider.on ? palette::sliderKnobOn : palette::sliderKnobOff,
                           1);
    if (canvas.showsFocus(slider.id)) {
        canvas.strokeRoundedRect(inset(r, 2), palette::quietFocusRing, 1);
    }
    canvas.drawLabel(std::to_wstring(slider.value) + L"%", state.drawing.buttonFormat.Get(), {r.right, r.top, R, r.bottom},
                     slider.on ? palette::sliderValueOn : palette::sliderValueOff);
}

void drawPresetSwatches(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    for (size_t i = 0; i < tintPresets.size(); ++i) {
        const auto id = static_cast<int32_t>(TintAmber + i);
        const TintPreset& preset = tintPresets[i];
        const D2D1_RECT_F r = canvas.layout().commandRects[id];
        const D2D1_POINT_2F centre{r.left + 14, middleOf(r)};
        canvas.fillCircle(centre, 8, rgbOf(preset.tintColor));
        const bool selected = preset.tintColor == state.effects.tintColor;
        if (selected || state.view.hoveredItem == id) {
            canvas.drawCircle(centre, 11, 1.5f, selected ? palette::swatchRingSelected : palette::swatchRingHovered);
        }
        canvas.drawFocusRing(id, palette::focusRing);
        canvas.drawLabel(commandLabel(state, id), state.drawing.captionFormat.Get(), {r.left + 27, r.top, r.right, r.bottom},
                         palette::swatchName);
    }
}

void drawCustomSwatch(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const D2D1_RECT_F r = canvas.layout().commandRects[TintCustom];
    const COLORREF colour = state.effects.tintColor;
    canvas.fillRoundedRect(r, 8,
                           state.view.hoveredItem == TintCustom ? palette::customSwatchHovered : palette::customSwatchFill, 1);
    canvas.drawRoundedOutline(r, 8, 1, palette::customSwatchOutline, palette::customSwatchOutlineOpacity);
    canvas.drawFocusRing(TintCustom, palette::focusRing);
    canvas.fillRoundedRect({r.right - 25, r.top + 8, r.right - 9, r.top + 24}, 4, rgbOf(colour), 1);
    canvas.drawLabel(commandLabel(state, TintCustom), state.drawing.captionFormat.Get(), {r.left + 8, r.top, r.right - 27, r.top + 16},
                     palette::swatchName);
    wchar_t code[16];
    std::swprintf(code, std::size(code), L"#%06X",
                  static_cast<unsigned>(GetRValue(colour) * 65536 + GetGValue(colour) * 256 + GetBValue(colour)));
    canvas.drawLabel(code, state.drawing.captionFormat.Get(), {r.left + 8, r.top + 15, r.right - 27, r.bottom},
                     palette::customSwatchCode);
}

void drawEffectsPage(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    const Layout& layout = canvas.layout();
    const float L = layout.headerArea.left;
    const float R = layout.headerArea.right;
    canvas.drawLabel(pageSubtitle(state), state.drawing.captionFormat.Get(), subtitleArea(state, layout), palette::description);
    canvas.drawButton(ResetEffects, commandLabel(state, ResetEffects));
    for (const float y : {76.0f, layout.commandRects[InversionToggle].top - 6, layout.commandRects[TintToggle].top - 6,
                          layout.commandRects[ResetEffects].top - 8}) {
        canvas.drawLine({L, y}, {R, y}, palette::separator, 1);
    }
    const EffectValues& effects = state.effects;
    canvas.drawToggleRow(DimmingToggle, commandLabel(state, DimmingToggle), effects.dimming);
    canvas.drawToggleRow(InversionToggle, commandLabel(state, InversionToggle), effects.invert);
    canvas.drawToggleRow(TintToggle, commandLabel(state, TintToggle), effects.tint);
    drawSlider(canvas, {DimmingSlider, effects.dimLevel, maxDimLevel, effects.dimming});
    drawSlider(canvas, {TintSlider, effects.tintAmount, maxTintAmount, effects.tint});
    drawPresetSwatches(canvas);
    drawCustomSwatch(canvas);
}

} // namespace

void drawPage(const Canvas& canvas)
{
    const DesktopState& state = canvas.state();
    if (state.view.page == AddWindowPage && state.view.listMode) {
        drawWindowList(canvas);
    }
    drawPageHeader(canvas);
    switch (state.view.page) {
    case TargetsPage:
        drawTargetsPage(canvas);
        break;
    case AddWindowPage:
    case AddRegionPage:
        drawAddPage(canvas);
        break;
    case EffectsPage:
        drawEffectsPage(canvas);
        break;
    default:
        drawSettingsPage(canvas);
        break;
    }
}

} // namespace orvalin
