#include "desktop/input.h"

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/main_window.h"
#include "desktop/pickers.h"
#include "desktop/window_list.h"

#include <windowsx.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvalin {
namespace {

bool isSidebarEntry(int32_t id)
{
    return id >= NavTargets && id <= NavSettings;
}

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

void startSidebarAnimation(DesktopState& state, float to, uint64_t now)
{
    state.sidebarWidthFrom = state.sidebarWidth;
    state.sidebarWidthTo = to;
    state.sidebarAnimationStart = now;
}

// The listed target at position q becomes selected and is scrolled into view.
void selectTargetRow(DesktopState& state, int32_t q)
{
    state.selectedTarget = nthVisibleTarget(state, q);
    if (q < state.targetScroll) {
        state.targetScroll = q;
    } else {
        state.targetScroll = std::max({state.targetScroll, q - visibleTargetRows(state) + 1, 0});
    }
}

void moveTargetSelection(DesktopState& state, bool up)
{
    const int32_t n = visibleTargetCount(state);
    const int32_t p = visibleIndexOf(state, state.selectedTarget);
    selectTargetRow(state, p >= 0 ? std::clamp(p + (up ? -1 : 1), 0, n - 1) : state.targetScroll);
}

// As lists do, the row taking the removed row's place (or the new last row) is selected,
// so the focus stays visible; with no row left reconcileTargets moves it to "+  Add window".
void removeSelectedTarget(DesktopState& state)
{
    const int32_t p = visibleIndexOf(state, state.selectedTarget);
    toggleTarget(state, state.selectedTarget, true);
    const int32_t n = visibleTargetCount(state);
    if (p >= 0 && n > 0) {
        selectTargetRow(state, std::min(p, n - 1));
    }
}

void moveCandidateSelection(DesktopState& state, bool up)
{
    const auto count = static_cast<int32_t>(state.candidates.size());
    const int32_t selected = state.selectedCandidate;
    const int32_t index = selected < 0 ? (up ? count - 1 : 0) : std::clamp(selected + (up ? -1 : 1), 0, count - 1);
    previewCandidate(state, index);
    clampCandidateScroll(state);
}

// Arrows move among the presets, wrapping, and the colour follows the focus.
void movePresetFocus(DesktopState& state, bool back)
{
    const int32_t f = state.focusedItem;
    state.focusedItem = TintAmber + (f - (back ? 16 : 14)) % 4;
    executeCommand(state, state.focusedItem);
}

bool onSliderKey(DesktopState& state, WPARAM key)
{
    const int32_t f = state.focusedItem;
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
    const int32_t position = visibleIndexOf(state, state.selectedTarget);
    if (position < state.targetScroll || position >= state.targetScroll + visibleTargetRows(state)) {
        state.selectedTarget = nthVisibleTarget(state, state.targetScroll);
    }
}

void traverseFocus(DesktopState& state, bool backwards)
{
    const int32_t swatchStop = presetStop(state);
    int32_t f = state.focusedItem;
    // The sidebar entries are always stops, so the walk ends within one round.
    for (int32_t step = 0; step < commandCount; ++step) {
        f = (f + (backwards ? commandCount - 1 : 1)) % commandCount;
        if (isTabStop(state, f, swatchStop)) {
            break;
        }
    }
    state.focusedItem = f;
    if (f == TargetRow) {
        selectVisibleTargetIfHidden(state);
    }
    if (f > NavSettings && !state.sidebarPinned) {
        // Into the content: collapse at once, even under the pointer, until it moves again.
        const uint64_t now = GetTickCount64();
        state.collapseDeadline = 0;
        if (state.sidebarWidthTo != collapsedSidebarWidth) {
            startSidebarAnimation(state, collapsedSidebarWidth, now);
        }
        updateSidebarHover(state, false, noCommand, now);
    } else {
        updateSidebarHover(state, state.pointerOverNavigation, noCommand);
    }
}

void onEscape(DesktopState& state)
{
    if (state.page == AddWindowPage || state.page == AddRegionPage) {
        navigate(state, TargetsPage, NavTargets);
    } else {
        hidePreview(state);
    }
}

// The keys that act on the focused item; false when the key is not one of them.
bool onItemKey(DesktopState& state, WPARAM key)
{
    const int32_t f = state.focusedItem;
    if (isSidebarEntry(f) && isUpOrDown(key)) {
        state.focusedItem = (f + (key == VK_UP ? 5 : 1)) % 6;
        updateSidebarHover(state, state.pointerOverNavigation, noCommand);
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
    const std::optional<PointerPress> firstPress = std::exchange(state.lastPress, pressAt(state, position, entry));
    if (!isCommandAvailable(state, id)) {
        return;
    }
    SetFocus(state.mainWindow);
    state.keyboardCues = false;
    state.focusedItem = id;
    if (id == TargetRow) {
        // The release decides between the switch and the remove button.
        const TargetRowHit hit = hitTargetRow(state, point);
        state.pressedTarget = state.selectedTarget = hit.target;
        state.pressedOnRemove = hit.onRemove;
        state.hoveredItem = state.pressedItem = id;
        SetCapture(state.mainWindow);
    } else if (id == WindowList) {
        if (entry >= 0) {
            previewCandidate(state, entry);
            if (doubleClick && firstPressOn(firstPress, state.candidates[static_cast<size_t>(entry)].window)) {
                executeCommand(state, AddWindow);
            }
        }
    } else {
        state.hoveredItem = state.pressedItem = id;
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
    state.keyboardCues = true;
    repaint(state);
    if (onItemKey(state, virtualKey)) {
        return;
    }
    const int32_t f = state.focusedItem;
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
    if (f == WindowList && state.page == AddWindowPage && state.listMode && !state.candidates.empty()
        && isUpOrDown(virtualKey)) {
        moveCandidateSelection(state, virtualKey == VK_UP);
    }
}

void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item)
{
    updateSidebarHover(state, overNavigation, item, GetTickCount64());
}

void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item, uint64_t now)
{
    state.pointerOverNavigation = overNavigation;
    // The hint follows the pointer over an entry, else the keyboard focus while the pointer is elsewhere.
    int32_t hint = noCommand;
    if (!state.sidebarPinned) {
        if (isSidebarEntry(item)) {
            hint = item;
        } else if (!overNavigation && state.keyboardCues && isSidebarEntry(state.focusedItem)
                   && GetFocus() == state.mainWindow) {
            hint = state.focusedItem;
        }
    }
    if (hint != state.hintItem) {
        state.hintItem = hint;
        state.hintDeadline = hint != noCommand ? now + hintDelayMs : 0;
        state.hintVisible = false;
        repaint(state);
    }
    stepSidebarAnimation(state, now);
}

void stepSidebarAnimation(DesktopState& state)
{
    stepSidebarAnimation(state, GetTickCount64());
}

void stepSidebarAnimation(DesktopState& state, uint64_t now)
{
    // A press on an entry keeps the sidebar open until the release.
    const bool wantOpen = state.sidebarPinned || state.pointerOverNavigation || isSidebarEntry(state.pressedItem);
    if (wantOpen) {
        state.collapseDeadline = 0;
        if (state.sidebarWidthTo != expandedSidebarWidth) {
            startSidebarAnimation(state, expandedSidebarWidth, now);
        }
    } else if (state.sidebarWidthTo == expandedSidebarWidth) {
        if (state.collapseDeadline == 0) {
            state.collapseDeadline = now + collapseDelayMs;
        }
        if (now >= state.collapseDeadline) {
            state.collapseDeadline = 0;
            startSidebarAnimation(state, collapsedSidebarWidth, now);
        }
    }
    if (state.sidebarWidth != state.sidebarWidthTo) {
        const float p = std::min(static_cast<float>(now - state.sidebarAnimationStart)
                                     / static_cast<float>(sidebarAnimationMs),
                                 1.0f);
        // Smoothstep; a new animation starts from the current width, so reversals are smooth.
        state.sidebarWidth = p >= 1 ? state.sidebarWidthTo
                                    : state.sidebarWidthFrom
                + (state.sidebarWidthTo - state.sidebarWidthFrom) * p * p * (3 - 2 * p);
        repaint(state);
    }
    const bool hintDue = !state.closing && state.hintDeadline != 0 && now >= state.hintDeadline;
    if (hintDue != state.hintVisible) {
        state.hintVisible = hintDue;
        repaint(state);
    }
    const bool busy = state.sidebarWidth != state.sidebarWidthTo || state.collapseDeadline != 0
        || (state.hintDeadline != 0 && !state.hintVisible);
    if (busy && !state.animationTimerActive) {
        state.animationTimerActive = SetTimer(state.mainWindow, animationTimerId, animationTimerPeriod, nullptr) != 0;
    } else if (!busy && state.animationTimerActive) {
        KillTimer(state.mainWindow, animationTimerId);
        state.animationTimerActive = false;
    }
}

} // namespace orvalin
