#include "desktop/input.h"

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/main_window.h"
#include "desktop/pickers.h"
#include "desktop/sidebar_animation.h"
#include "desktop/tint_presets.h"
#include "desktop/window_list.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalin {
namespace {

bool isPreset(int32_t id)
{
    return id >= TintAmber && id <= TintBlue;
}

bool isUpOrDown(WPARAM key)
{
    return key == VK_UP || key == VK_DOWN;
}

int32_t sliderMaximum(int32_t id)
{
    return id == DimmingSlider ? maxDimLevel : maxTintAmount;
}

int32_t sliderValue(const DesktopState& state, int32_t id)
{
    return id == DimmingSlider ? state.effects.dimLevel : state.effects.tintAmount;
}

// The listed target at position q becomes selected and is scrolled into view.
void selectTargetRow(DesktopState& state, int32_t q)
{
    state.view.selectedTarget = nthVisibleTarget(state, q);
    if (q < state.view.targetScroll) {
        state.view.targetScroll = q;
    } else {
        state.view.targetScroll = std::max({state.view.targetScroll, q - visibleTargetRows(state) + 1, 0});
    }
}

void moveTargetSelection(DesktopState& state, bool up)
{
    const int32_t n = visibleTargetCount(state);
    const int32_t p = visibleIndexOf(state, state.view.selectedTarget);
    selectTargetRow(state, p >= 0 ? std::clamp(p + (up ? -1 : 1), 0, n - 1) : state.view.targetScroll);
}

// As lists do, the row taking the removed row's place (or the new last row) is selected,
// so the focus stays visible; with no row left reconcileTargets moves it to "+  Add window".
void removeSelectedTarget(DesktopState& state)
{
    const int32_t p = visibleIndexOf(state, state.view.selectedTarget);
    toggleTarget(state, state.view.selectedTarget, true);
    const int32_t n = visibleTargetCount(state);
    if (p >= 0 && n > 0) {
        selectTargetRow(state, std::min(p, n - 1));
    }
}

void moveCandidateSelection(DesktopState& state, bool up)
{
    const auto count = static_cast<int32_t>(state.candidates.size());
    const int32_t selected = state.view.selectedCandidate;
    const int32_t index = selected < 0 ? (up ? count - 1 : 0) : std::clamp(selected + (up ? -1 : 1), 0, count - 1);
    previewCandidate(state, index);
    clampCandidateScroll(state);
}

// Arrows move among the presets, wrapping, and the colour follows the focus.
void movePresetFocus(DesktopState& state, bool back)
{
    constexpr int32_t presets = TintBlue - TintAmber + 1;
    const int32_t k = state.view.focusedItem - TintAmber;
    state.view.focusedItem = TintAmber + (k + (back ? presets - 1 : 1)) % presets;
    executeCommand(state, state.view.focusedItem);
}

bool onSliderKey(DesktopState& state, WPARAM key)
{
    const int32_t f = state.view.focusedItem;
    switch (key) {
    case VK_END:
        setEffectValue(state, f, sliderMaximum(f));
        return true;
    case VK_HOME:
        setEffectValue(state, f, 0);
        return true;
    case VK_LEFT:
    case VK_DOWN:
        setEffectValue(state, f, sliderValue(state, f) - 1);
        return true;
    case VK_UP:
    case VK_RIGHT:
        setEffectValue(state, f, sliderValue(state, f) + 1);
        return true;
    default:
        return false;
    }
}

// The one swatch Tab stops at: the selected preset, or Amber for a custom colour.
int32_t presetStop(const DesktopState& state)
{
    const auto preset = std::find_if(tintPresets.begin(), tintPresets.end(),
                                     [&](const TintPreset& p) { return p.tintColor == state.effects.tintColor; });
    return preset == tintPresets.end() ? TintAmber : TintAmber + static_cast<int32_t>(preset - tintPresets.begin());
}

bool isTabStop(const DesktopState& state, int32_t id, int32_t swatchStop)
{
    return isCommandAvailable(state, id) && (!isPreset(id) || id == swatchStop);
}

void selectVisibleTargetIfHidden(DesktopState& state)
{
    const int32_t position = visibleIndexOf(state, state.view.selectedTarget);
    if (position < state.view.targetScroll || position >= state.view.targetScroll + visibleTargetRows(state)) {
        state.view.selectedTarget = nthVisibleTarget(state, state.view.targetScroll);
    }
}

void traverseFocus(DesktopState& state, bool backwards)
{
    const int32_t swatchStop = presetStop(state);
    int32_t f = state.view.focusedItem;
    // The sidebar entries are always stops, so the walk ends within one round.
    for (int32_t step = 0; step < commandCount; ++step) {
        f = (f + (backwards ? commandCount - 1 : 1)) % commandCount;
        if (isTabStop(state, f, swatchStop)) {
            break;
        }
    }
    state.view.focusedItem = f;
    if (f == TargetRow) {
        selectVisibleTargetIfHidden(state);
    }
    if (!isSidebarEntry(f) && !state.view.sidebarPinned) {
        collapseSidebarForContentFocus(state);
    } else {
        updateSidebarHover(state, state.view.pointerOverNavigation, noCommand);
    }
}

void onEscape(DesktopState& state)
{
    if (state.view.page == AddWindowPage || state.view.page == AddRegionPage) {
        navigate(state, TargetsPage, NavTargets);
    } else {
        hidePreview(state);
    }
}

// The keys that act on the focused item; false when the key is not one of them.
bool onItemKey(DesktopState& state, WPARAM key)
{
    const int32_t f = state.view.focusedItem;
    if (isSidebarEntry(f) && isUpOrDown(key)) {
        state.view.focusedItem = (f + (key == VK_UP ? 5 : 1)) % 6;
        updateSidebarHover(state, state.view.pointerOverNavigation, noCommand);
        return true;
    }
    if (f == TargetRow && visibleTargetCount(state) > 0) {
        if (isUpOrDown(key)) {
            moveTargetSelection(state, key == VK_UP);
            return true;
        }
        if (key == VK_DELETE) {
            removeSelectedTarget(state);
            return true;
        }
    }
    if (isPreset(f) && (key == VK_LEFT || key == VK_UP || key == VK_RIGHT || key == VK_DOWN)) {
        movePresetFocus(state, key == VK_LEFT || key == VK_UP);
        return true;
    }
    return isSlider(f) && onSliderKey(state, key);
}

PointerPress pressAt(const DesktopState& state, LPARAM position, int32_t entry)
{
    POINT screen{GET_X_LPARAM(position), GET_Y_LPARAM(position)};
    ClientToScreen(state.mainWindow, &screen);
    const HWND candidate = entry >= 0 ? state.candidates[static_cast<size_t>(entry)].window : nullptr;
    return {static_cast<DWORD>(GetMessageTime()), screen, candidate};
}

// A double click adds an entry only when its first press landed on that entry too, not
// when the first press brought the list up under the pointer.
bool firstPressOn(const std::optional<PointerPress>& first, HWND candidate)
{
    return first && first->candidate && first->candidate == candidate;
}

bool overSidebar(const DesktopState& state, D2D1_POINT_2F point)
{
    return rectContains(computeLayout(state).sidebarArea, point);
}

int32_t scrolledBy(int32_t scroll, int32_t notches, int32_t lines, int32_t maximum)
{
    return std::clamp(scroll - notches * lines, 0, maximum);
}

} // namespace

bool isSlider(int32_t id)
{
    return id == DimmingSlider || id == TintSlider;
}

void onPointerDown(DesktopState& state, LPARAM position, bool doubleClick)
{
    const D2D1_POINT_2F point = toDips(state, position);
    const int32_t id = hitTest(state, point);
    const int32_t entry = id == WindowList ? hitCandidateRow(state, point) : -1;
    const std::optional<PointerPress> firstPress = std::exchange(state.view.lastPress, pressAt(state, position, entry));
    if (!isCommandAvailable(state, id)) {
        return;
    }
    SetFocus(state.mainWindow);
    state.view.keyboardCues = false;
    state.view.focusedItem = id;
    if (id == TargetRow) {
        // The release decides between the switch and the remove button.
        const TargetRowHit hit = hitTargetRow(state, point);
        state.view.pressedTarget = state.view.selectedTarget = hit.target;
        state.view.pressedOnRemove = hit.onRemove;
        state.view.hoveredItem = state.view.pressedItem = id;
        SetCapture(state.mainWindow);
    } else if (id == WindowList) {
        if (entry >= 0) {
            previewCandidate(state, entry);
            if (doubleClick && firstPressOn(firstPress, state.candidates[static_cast<size_t>(entry)].window)) {
                executeCommand(state, AddWindow);
            }
        }
    } else {
        state.view.hoveredItem = state.view.pressedItem = id;
        SetCapture(state.mainWindow);
        if (isSlider(id)) {
            setSliderFromPointer(state, id, point.x);
        }
    }
    repaint(state);
}

void setSliderFromPointer(DesktopState& state, int32_t id, float x)
{
    const D2D1_RECT_F r = computeLayout(state).commandRects[id];
    // The knob's centre stops 8 DIPs inside either end.
    const float f = std::clamp((x - r.left - 8) / ((r.right - r.left) - 16), 0.0f, 1.0f);
    setEffectValue(state, id, static_cast<int32_t>(std::lround(f * static_cast<float>(sliderMaximum(id)))));
}

void onKeyDown(DesktopState& state, WPARAM virtualKey)
{
    state.view.keyboardCues = true;
    repaint(state);
    if (onItemKey(state, virtualKey)) {
        return;
    }
    const int32_t f = state.view.focusedItem;
    switch (virtualKey) {
    case VK_TAB:
        traverseFocus(state, GetKeyState(VK_SHIFT) < 0);
        return;
    case VK_RETURN:
        executeCommand(state, f == WindowList ? static_cast<int32_t>(AddWindow) : f);
        return;
    case VK_SPACE:
        executeCommand(state, f);
        return;
    case VK_ESCAPE:
        onEscape(state);
        return;
    default:
        break;
    }
    if (f == WindowList && state.view.page == AddWindowPage && state.view.listMode && !state.candidates.empty()
        && isUpOrDown(virtualKey)) {
        moveCandidateSelection(state, virtualKey == VK_UP);
    }
}

void onPointerMove(DesktopState& state, LPARAM position)
{
    TRACKMOUSEEVENT track{sizeof(track), TME_LEAVE, state.mainWindow, 0};
    TrackMouseEvent(&track);
    const D2D1_POINT_2F point = toDips(state, position);
    if (isSlider(state.view.pressedItem)) {
        setSliderFromPointer(state, state.view.pressedItem, point.x);
    }
    const int32_t item = hitTest(state, point);
    updateSidebarHover(state, overSidebar(state, point), item);
    const TargetRowHit row = item == TargetRow ? hitTargetRow(state, point) : TargetRowHit{nullptr, false};
    if (item != state.view.hoveredItem || row.target != state.view.hoveredTarget || row.onRemove != state.view.hoveredOnRemove) {
        state.view.hoveredItem = item;
        state.view.hoveredTarget = row.target;
        state.view.hoveredOnRemove = row.onRemove;
        repaint(state);
    }
}

void onPointerUp(DesktopState& state, LPARAM position)
{
    const D2D1_POINT_2F point = toDips(state, position);
    const int32_t pressed = state.view.pressedItem;
    if (isSlider(pressed)) {
        setSliderFromPointer(state, pressed, point.x);
    }
    const Target* const pressedTarget = state.view.pressedTarget;
    const bool pressedOnRemove = state.view.pressedOnRemove;
    state.view.pressedItem = noCommand;
    if (GetCapture() == state.mainWindow) {
        ReleaseCapture(); // its WM_CAPTURECHANGED clears pressedTarget
    }
    const int32_t item = hitTest(state, point);
    if (item == pressed) {
        if (item == TargetRow) {
            const TargetRowHit hit = hitTargetRow(state, point);
            if (hit.target == pressedTarget && hit.onRemove == pressedOnRemove) {
                toggleTarget(state, hit.target, hit.onRemove);
            }
        } else {
            executeCommand(state, item);
        }
    }
    updateSidebarHover(state, overSidebar(state, point), hitTest(state, point));
    repaint(state);
}

void onWheel(DesktopState& state, WPARAM wParam, LPARAM screenPosition)
{
    POINT client{GET_X_LPARAM(screenPosition), GET_Y_LPARAM(screenPosition)};
    ScreenToClient(state.mainWindow, &client);
    const D2D1_POINT_2F point = toDips(state, MAKELPARAM(client.x, client.y));
    const bool targetsList = state.view.page == TargetsPage;
    const bool windowList = state.view.page == AddWindowPage && state.view.listMode;
    if (!(targetsList || windowList) || overSidebar(state, point)) {
        return;
    }
    UINT lines = 0;
    if (!SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &lines, 0)) {
        lines = 0;
    }
    // A precision touchpad sends fractions of a notch; they add up across messages.
    const int32_t sum = state.view.wheelRemainder + GET_WHEEL_DELTA_WPARAM(wParam);
    const int32_t notches = sum / WHEEL_DELTA;
    state.view.wheelRemainder = sum - notches * WHEEL_DELTA;
    const bool pageScrolling = lines == WHEEL_PAGESCROLL;
    if (targetsList) {
        const int32_t step = pageScrolling ? visibleTargetRows(state) : static_cast<int32_t>(lines);
        state.view.targetScroll = scrolledBy(state.view.targetScroll, notches, step, maxTargetScroll(state));
    } else {
        const int32_t step = pageScrolling ? visibleCandidateRows(state) : static_cast<int32_t>(lines);
        state.view.candidateScroll = scrolledBy(state.view.candidateScroll, notches, step, maxCandidateScroll(state));
    }
    repaint(state);
}

void onCaptureChanged(DesktopState& state)
{
    state.view.pressedItem = noCommand;
    state.view.pressedTarget = nullptr;
    stepSidebarAnimation(state);
    repaint(state);
}

void onMouseLeave(DesktopState& state)
{
    state.view.hoveredItem = noCommand;
    state.view.hoveredTarget = nullptr;
    updateSidebarHover(state, false, noCommand);
    repaint(state);
}

} // namespace orvalin
