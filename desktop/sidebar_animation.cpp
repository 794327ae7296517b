#include "desktop/sidebar_animation.h"

#include "desktop/commands.h"
#include "desktop/layout.h"
#include "desktop/main_window.h"

#include <algorithm>

namespace orvalin {
namespace {

void startSidebarAnimation(DesktopState& state, float to, uint64_t now)
{
    state.sidebarWidthFrom = state.sidebarWidth;
    state.sidebarWidthTo = to;
    state.sidebarAnimationStart = now;
}

} // namespace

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

void collapseSidebarForContentFocus(DesktopState& state)
{
    const uint64_t now = GetTickCount64();
    state.collapseDeadline = 0;
    if (state.sidebarWidthTo != collapsedSidebarWidth) {
        startSidebarAnimation(state, collapsedSidebarWidth, now);
    }
    updateSidebarHover(state, false, noCommand, now);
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
