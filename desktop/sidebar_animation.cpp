#include "desktop/sidebar_animation.h"

#include "desktop/commands.h"
#include "desktop/layout.h"
#include "desktop/main_window.h"

#include <algorithm>

namespace orvalin {
namespace {

void startSidebarAnimation(DesktopState& state, float to, uint64_t now)
{
    state.view.sidebarWidthFrom = state.view.sidebarWidth;
    state.view.sidebarWidthTo = to;
    state.view.sidebarAnimationStart = now;
}

} // namespace

void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item)
{
    updateSidebarHover(state, overNavigation, item, GetTickCount64());
}

void updateSidebarHover(DesktopState& state, bool overNavigation, int32_t item, uint64_t now)
{
    state.view.pointerOverNavigation = overNavigation;
    // The hint follows the pointer over an entry, else the keyboard focus while the pointer is elsewhere.
    int32_t hint = noCommand;
    if (!state.view.sidebarPinned) {
        if (isSidebarEntry(item)) {
            hint = item;
        } else if (!overNavigation && state.view.keyboardCues && isSidebarEntry(state.view.focusedItem)
                   && GetFocus() == state.mainWindow) {
            hint = state.view.focusedItem;
        }
    }
    if (hint != state.view.hintItem) {
        state.view.hintItem = hint;
        state.view.hintDeadline = hint != noCommand ? now + hintDelayMs : 0;
        state.view.hintVisible = false;
        repaint(state);
    }
    stepSidebarAnimation(state, now);
}

void collapseSidebarForContentFocus(DesktopState& state)
{
    const uint64_t now = GetTickCount64();
    state.view.collapseDeadline = 0;
    if (state.view.sidebarWidthTo != collapsedSidebarWidth) {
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
    const bool wantOpen = state.view.sidebarPinned || state.view.pointerOverNavigation || isSidebarEntry(state.view.pressedItem);
    if (wantOpen) {
        state.view.collapseDeadline = 0;
        if (state.view.sidebarWidthTo != expandedSidebarWidth) {
            startSidebarAnimation(state, expandedSidebarWidth, now);
        }
    } else if (state.view.sidebarWidthTo == expandedSidebarWidth) {
        if (state.view.collapseDeadline == 0) {
            state.view.collapseDeadline = now + collapseDelayMs;
        }
        if (now >= state.view.collapseDeadline) {
            state.view.collapseDeadline = 0;
            startSidebarAnimation(state, collapsedSidebarWidth, now);
        }
    }
    if (state.view.sidebarWidth != state.view.sidebarWidthTo) {
        const float p = std::min(static_cast<float>(now - state.view.sidebarAnimationStart)
                                     / static_cast<float>(sidebarAnimationMs),
                                 1.0f);
        // Smoothstep; a new animation starts from the current width, so reversals are smooth.
        state.view.sidebarWidth = p >= 1 ? state.view.sidebarWidthTo
                                    : state.view.sidebarWidthFrom
                + (state.view.sidebarWidthTo - state.view.sidebarWidthFrom) * p * p * (3 - 2 * p);
        repaint(state);
    }
    const bool hintDue = !state.closing && state.view.hintDeadline != 0 && now >= state.view.hintDeadline;
    if (hintDue != state.view.hintVisible) {
        state.view.hintVisible = hintDue;
        repaint(state);
    }
    const bool busy = state.view.sidebarWidth != state.view.sidebarWidthTo || state.view.collapseDeadline != 0
        || (state.view.hintDeadline != 0 && !state.view.hintVisible);
    if (busy && !state.view.animationTimerActive) {
        state.view.animationTimerActive = SetTimer(state.mainWindow, animationTimerId, animationTimerPeriod, nullptr) != 0;
    } else if (!busy && state.view.animationTimerActive) {
        KillTimer(state.mainWindow, animationTimerId);
        state.view.animationTimerActive = false;
    }
}

} // namespace orvalin
