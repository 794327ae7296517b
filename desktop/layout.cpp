#include "desktop/layout.h"

#include "desktop/page_items.h"

#include <windowsx.h>

#include <algorithm>

namespace orvalin {
namespace {

constexpr float dipsPerInch = 96.0f;
constexpr float contentMargin = 24.0f;
constexpr float targetRowHotZone = 100.0f;   // switch and remove button
constexpr float removeButtonZone = 38.0f;
constexpr float scrollGutter = 7.0f;
constexpr float candidateRowHeight = 27.0f;

float windowDpi(HWND window)
{
    const UINT dpi = GetDpiForWindow(window);
    return dpi ? static_cast<float>(dpi) : dipsPerInch;
}

// The numbers every page's geometry is derived from.
struct Frame {
    float W, H;
    float stretch; // 0 at the minimum height, 1 from the default height up
    float L, R, c; // content column and its centre
};

Frame frameOf(const ViewState& view, D2D1_SIZE_F client)
{
    Frame f{};
    f.W = client.width;
    f.H = client.height;
    f.stretch = std::clamp((f.H - minimumClientHeight) / 44.0f, 0.0f, 1.0f);
    // The pinned setting, not the animated width: an expanding sidebar covers the content.
    f.L = (view.sidebarPinned ? expandedSidebarWidth : collapsedSidebarWidth) + contentMargin;
    f.R = f.W - contentMargin;
    f.c = (f.L + f.R) / 2.0f;
    return f;
}

void layoutCommon(const ViewState& view, const Frame& f, Layout& layout)
{
    layout.sidebarArea = {0, 0, view.sidebarWidth, f.H};
    float y = 12;
    for (int32_t id = NavTargets; id <= NavSettings; ++id) {
        const float top = id == NavSettings ? f.H - 52 : y;
        layout.commandRects[id] = {6, top, view.sidebarWidth - 6, top + 38};
        y += id == NavEffects ? 56 : 44; // room for the separator before Overlay
    }
    layout.headerArea = {f.L, 12, f.R, 52};
    layout.statusArea = {f.L, f.H - 29, f.R, f.H - 5};
    layout.listArea = {f.L, 99, f.R, f.H - 88};
    layout.candidateRowsArea = {f.L + 5, 104, f.R - 12, f.H - 93};
}

void layoutTargetsPage(const Frame& f, Layout& layout)
{
    const float a = f.H - 65;
    const float b = f.H - 111;
    layout.listArea = {f.L, 84, f.R, f.H - 123};
    layout.commandRects[AddWindow] = {f.L, b, f.L + 125, b + 32};
    layout.commandRects[AddRegion] = {f.L + 137, b, f.L + 262, b + 32};
    layout.commandRects[EditEffects] = {f.R - 107, a, f.R, a + 32};
}

D2D1_RECT_F cancelButton(const Frame& f)
{
    return {f.c - 62, f.H - 83, f.c + 62, f.H - 51};
}

void layoutWindowList(const Frame& f, Layout& layout)
{
    layout.commandRects[Cancel] = cancelButton(f);
    layout.commandRects[StartPicker] = {f.L, 53, f.L + 124, 85};
    layout.commandRects[AddWindow] = {f.R - 118, 53, f.R, 85};
}

// The card of the Add window and Add region pages, its content centred between the
// card top and the Cancel button.
void layoutCard(const Frame& f, bool withListButton, Layout& layout)
{
    const float s = f.stretch;
    const float D = 6 * s + 12;
    const float E = 6 * s + 8;
    const float g1 = 5 * s + 7;
    const float g2 = 9 * s + 17;
    const float X = withListButton ? E + 32 : 0;
    const float F = ((f.H - 83) - 64 - (D + 34 + 26 + g1 + 20 + g2 + 32 + X)) / 2 + 64;
    const float y1 = F + 34 + D;
    const float y2 = y1 + 26 + g1;
    const float y3 = y2 + 20 + g2;
    const float y4 = y3 + 32 + E;
    layout.commandRects[Cancel] = cancelButton(f);
    layout.cardArea = {f.L, 64, f.R, f.H - 31};
    layout.cardIconArea = {f.c - 22, F, f.c + 22, F + 34};
    layout.cardTitleArea = {f.L + 24, y1, f.R - 24, y1 + 26};
    layout.cardTextArea = {f.L + 24, y2, f.R - 24, y2 + 20};
    layout.commandRects[StartPicker] = {f.c - 93, y3, f.c + 93, y3 + 32};
    if (withListButton) {
        layout.commandRects[ChooseFromList] = {f.c - 93, y4, f.c + 93, y4 + 32};
    }
}

// Swatch offsets from the content's left edge, sized to the preset names.
struct SwatchSpan {
    float left, right;
};
constexpr std::array<SwatchSpan, 4> swatchSpans{{{4, 68}, {73, 121}, {126, 186}, {191, 243}}};

void layoutEffectsPage(const Frame& f, Layout& layout)
{
    const float s = f.stretch;
    const float Y = 14 * s + 268;
    auto& rects = layout.commandRects;
    rects[DimmingToggle] = {f.L, 79, f.R, 111};
    rects[DimmingSlider] = {f.L, 111, f.R - 48, 143}; // room for the percentage
    rects[InversionToggle] = {f.L, 5 * s + 154, f.R, 5 * s + 186};
    rects[TintToggle] = {f.L, 10 * s + 198, f.R, 10 * s + 230};
    rects[TintSlider] = {f.L, 10 * s + 230, f.R - 48, 10 * s + 262};
    for (size_t i = 0; i < swatchSpans.size(); ++i) {
        rects[TintAmber + i] = {f.L + swatchSpans[i].left, Y, f.L + swatchSpans[i].right, Y + 32};
    }
    rects[TintCustom] = {f.R - 124, Y, f.R, Y + 32};
    rects[ResetEffects] = {f.L, 20 * s + 312, f.R, 20 * s + 344};
}

// The card, then the shortcuts as text below it.
void layoutSettingsPage(const Frame& f, Layout& layout)
{
    const float cardBottom = 8 * f.stretch + 149;
    layout.commandRects[AutoCollapse] = {f.L, 81, f.R, cardBottom};
    layout.shortcutsCaptionArea = {f.L, cardBottom + 18, f.R, cardBottom + 40};
    float top = cardBottom + 46;
    for (D2D1_RECT_F& row : layout.shortcutRows) {
        row = {f.L, top, f.R, top + 44};
        top += 48;
    }
}

int32_t rowsThatFit(const D2D1_RECT_F& area, float pitch)
{
    return std::max(1, static_cast<int32_t>((area.bottom - area.top) / pitch));
}

} // namespace

D2D1_SIZE_F clientSizeInDips(const DesktopState& state)
{
    RECT client{};
    GetClientRect(state.mainWindow, &client);
    const float scale = dipsPerInch / windowDpi(state.mainWindow);
    return {static_cast<float>(client.right) * scale, static_cast<float>(client.bottom) * scale};
}

Layout computeLayout(const DesktopState& state)
{
    return computeLayout(state.view, clientSizeInDips(state));
}

Layout computeLayout(const ViewState& view, D2D1_SIZE_F client)
{
    Layout layout{};
    const Frame f = frameOf(view, client);
    layoutCommon(view, f, layout);
    switch (view.page) {
    case TargetsPage:
        layoutTargetsPage(f, layout);
        break;
    case AddWindowPage:
        if (view.listMode) {
            layoutWindowList(f, layout);
        } else {
            layoutCard(f, true, layout);
        }
        break;
    case AddRegionPage:
        layoutCard(f, false, layout);
        break;
    case EffectsPage:
        layoutEffectsPage(f, layout);
        break;
    default:
        layoutSettingsPage(f, layout);
        break;
    }
    return layout;
}

D2D1_RECT_F subtitleArea(const DesktopState& state, const Layout& layout)
{
    const D2D1_RECT_F header = layout.headerArea;
    switch (state.view.page) {
    case TargetsPage:
        return {header.left, 50, header.right, 74};
    case EffectsPage:
        return {header.left, 49, header.right, 73};
    case AddWindowPage:
    case AddRegionPage:
        return {};
    default:
        return {header.left, 53, header.right, 75};
    }
}

D2D1_POINT_2F toDips(const DesktopState& state, LPARAM position)
{
    const float scale = dipsPerInch / windowDpi(state.mainWindow);
    return {static_cast<float>(GET_X_LPARAM(position)) * scale, static_cast<float>(GET_Y_LPARAM(position)) * scale};
}

bool rectContains(const D2D1_RECT_F& rect, D2D1_POINT_2F point)
{
    return rect.left <= point.x && point.x < rect.right && rect.top <= point.y && point.y < rect.bottom;
}

// The Targets page's list whichever page shows: the targets scroll is kept to it.
int32_t visibleTargetRows(const DesktopState& state)
{
    Layout targetsPage{};
    layoutTargetsPage(frameOf(state.view, clientSizeInDips(state)), targetsPage);
    return rowsThatFit(targetsPage.listArea, targetRowPitch);
}

int32_t visibleCandidateRows(const DesktopState& state)
{
    return rowsThatFit(computeLayout(state).candidateRowsArea, candidateRowPitch);
}

int32_t maxTargetScroll(const DesktopState& state)
{
    return std::max(0, visibleTargetCount(state) - visibleTargetRows(state));
}

int32_t maxCandidateScroll(const DesktopState& state)
{
    return std::max(0, static_cast<int32_t>(state.candidates.size()) - visibleCandidateRows(state));
}

D2D1_RECT_F targetRowRect(const DesktopState& state, int32_t k)
{
    const D2D1_RECT_F list = computeLayout(state).listArea;
    const float gutter = maxTargetScroll(state) > 0 ? scrollGutter : 0;
    const float top = list.top + targetRowPitch * static_cast<float>(k);
    return {list.left, top, list.right - gutter, top + targetRowHeight};
}

D2D1_RECT_F removeButtonRect(const DesktopState& state, int32_t k)
{
    const D2D1_RECT_F row = targetRowRect(state, k);
    return {row.right - removeButtonZone, row.top, row.right, row.bottom};
}

D2D1_RECT_F candidateRowRect(const DesktopState& state, int32_t k)
{
    const D2D1_RECT_F rows = computeLayout(state).candidateRowsArea;
    const float top = rows.top + candidateRowPitch * static_cast<float>(k);
    return {rows.left, top, rows.right, top + candidateRowHeight};
}

TargetRowHit hitTargetRow(const DesktopState& state, D2D1_POINT_2F point)
{
    const D2D1_RECT_F list = computeLayout(state).listArea;
    if (!rectContains(list, point)) {
        return {nullptr, false};
    }
    const auto k = static_cast<int32_t>((point.y - list.top) / targetRowPitch);
    const D2D1_RECT_F row = targetRowRect(state, k);
    if (k >= visibleTargetRows(state) || !rectContains(row, point) || point.x < row.right - targetRowHotZone) {
        return {nullptr, false};
    }
    return {nthVisibleTarget(state, state.view.targetScroll + k), rectContains(removeButtonRect(state, k), point)};
}

int32_t hitCandidateRow(const DesktopState& state, D2D1_POINT_2F point)
{
    const D2D1_RECT_F rows = computeLayout(state).candidateRowsArea;
    if (!rectContains(rows, point)) {
        return -1;
    }
    const auto k = static_cast<int32_t>((point.y - rows.top) / candidateRowPitch);
    const int32_t index = state.view.candidateScroll + k;
    const bool inList = k < visibleCandidateRows(state) && index < static_cast<int32_t>(state.candidates.size());
    return inList ? index : -1;
}

int32_t hitTest(const DesktopState& state, D2D1_POINT_2F point)
{
    const Layout layout = computeLayout(state);
    // Nothing under the sidebar is hit, even where it covers the content column.
    if (rectContains(layout.sidebarArea, point)) {
        for (int32_t id = NavTargets; id <= NavSettings; ++id) {
            if (rectContains(layout.commandRects[id], point)) {
                return id;
            }
        }
        return noCommand;
    }
    if (rectContains(layout.listArea, point)) {
        if (state.view.page == TargetsPage && hitTargetRow(state, point).target) {
            return TargetRow;
        }
        if (state.view.page == AddWindowPage && state.view.listMode) {
            return WindowList;
        }
    }
    for (const PageItem& item : pageItems(state)) {
        if (item.command != noCommand && rectContains(layout.commandRects[item.command], point)) {
            return item.command;
        }
    }
    return noCommand;
}

} // namespace orvalin
