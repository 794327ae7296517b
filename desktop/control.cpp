#include "desktop/control.h"

#include "base/errors.h"
#include "desktop/commands.h"
#include "desktop/layout.h"
#include "desktop/texts.h"

#include <algorithm>

namespace orvalin {
namespace {

bool wantsWorker(const DesktopState& state, const Target& target)
{
    return !state.closing && state.overlayOn && target.enabled && !target.removed && !target.failed;
}

void showTargetError(DesktopState& state, const Target& target)
{
    setStatus(state, target.name + L": " + target.errorText);
}

// The worker's outcome as the text the user will see; empty when it just returned.
std::wstring runWorkerEntry(DesktopState& state, Target& target)
{
    try {
        state.workerEntry(target, target.stopEvent.get(), target.wakeEvent.get(), target.displayEvent.get(),
                          state.sharedEffects, state.mainWindow);
    } catch (const hresult_error& error) {
        // A failed system call reaches the user as the system's text for it.
        return errorMessage(error);
    } catch (...) {
        // Anything else reaches the user as one fixed text.
        return texts::workerFailed;
    }
    return {};
}

// The body of a target's thread. Nothing escapes it; workerExited is its last write.
void runWorkerThread(DesktopState* state, Target* target)
{
    try {
        target->errorText = runWorkerEntry(*state, *target);
    } catch (...) {
        // Out of memory for the text itself: the end shows as the generic one.
    }
    target->workerExited = true;
}

// The window has gone, or its handle now belongs to another process.
bool targetWindowGone(Target& target)
{
    DWORD processId = 0;
    GetWindowThreadProcessId(target.window, &processId);
    return processId != target.processId;
}

// Returns whether the row must be redrawn.
bool followTargetWindow(DesktopState& state, Target& target)
{
    if (!target.window || target.removed) {
        return false;
    }
    if (targetWindowGone(target)) {
        removeTarget(state, target);
        return true;
    }
    const bool minimized = IsIconic(target.window) != FALSE;
    if (minimized == target.minimized) {
        return false;
    }
    target.minimized = minimized;
    return true;
}

// Returns whether the row must be redrawn.
bool followRestart(Target& target)
{
    const bool restarting = target.workerRestarting;
    if (restarting == target.restarting) {
        return false;
    }
    target.restarting = restarting;
    return true;
}

void joinWorker(DesktopState& state, Target& target)
{
    target.worker.join();
    const bool askedToStop = WaitForSingleObject(target.stopEvent.get(), 0) == WAIT_OBJECT_0;
    target.displayEvent.reset();
    target.wakeEvent.reset();
    target.stopEvent.reset();
    if (askedToStop || target.removed) {
        return;
    }
    target.failed = true;
    if (target.errorText.empty()) {
        target.errorText = texts::captureEnded;
    }
    showTargetError(state, target);
}

// Returns false when the worker could not be started; the target is then failed.
bool startWorker(DesktopState& state, Target& target)
{
    try {
        target.errorText.clear();
        target.stopEvent.reset(checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr)));
        target.wakeEvent.reset(checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr)));
        target.displayEvent.reset(checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr)));
        target.workerExited.exchange(false);
        target.worker = std::thread(runWorkerThread, &state, &target);
        return true;
    } catch (...) {
        // The target waits for the user to re-enable it; the error's own text is not shown.
        target.displayEvent.reset();
        target.wakeEvent.reset();
        target.stopEvent.reset();
        target.failed = true;
        target.errorText = texts::startFailed;
        showTargetError(state, target);
        return false;
    }
}

// A failed change is retried by the next pass.
void applyTopmost(DesktopState& state, bool topmost)
{
    if (topmost == state.mainWindowTopmost) {
        return;
    }
    if (SetWindowPos(state.mainWindow, topmost ? HWND_TOPMOST : HWND_NOTOPMOST, 0, 0, 0, 0,
                     SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE)) {
        state.mainWindowTopmost = topmost;
    }
}

void eraseRemovedTargets(DesktopState& state)
{
    std::erase_if(state.targets, [](const auto& target) { return target->removed && !target->worker.joinable(); });
}

void clampTargetScroll(DesktopState& state)
{
    const int32_t count = visibleTargetCount(state);
    state.view.targetScroll = std::min(state.view.targetScroll, std::max(0, count - visibleTargetRows(state)));
    if (state.view.focusedItem == TargetRow && count == 0) {
        state.view.focusedItem = AddWindow;
    }
}

} // namespace

void reconcileTargets(DesktopState& state)
{
    bool repaintNeeded = false;
    bool anyWorkerRunning = false;
    bool topmostWanted = false;
    for (const auto& owned : state.targets) {
        Target& target = *owned;
        repaintNeeded |= followTargetWindow(state, target);
        if (!wantsWorker(state, target) && target.stopEvent) {
            SetEvent(target.stopEvent.get());
        }
        if (target.worker.joinable() && target.workerExited) {
            joinWorker(state, target);
            repaintNeeded = true;
        }
        // Also right after a join: a stopped worker is replaced within the same pass.
        if (wantsWorker(state, target) && !target.worker.joinable() && !startWorker(state, target)) {
            repaintNeeded = true;
        }
        repaintNeeded |= followRestart(target);
        if (target.worker.joinable()) {
            anyWorkerRunning = true;
            // A region's overlay is topmost; the main window must stay above it.
            topmostWanted |= target.window == nullptr;
        }
    }
    applyTopmost(state, topmostWanted);
    eraseRemovedTargets(state);
    clampTargetScroll(state);
    if (repaintNeeded) {
        repaint(state);
    }
    if (state.closing && !anyWorkerRunning) {
        DestroyWindow(state.mainWindow);
    }
}

void toggleTarget(DesktopState& state, Target* target, bool remove)
{
    if (!target || target->removed) {
        return;
    }
    if (target->failed) {
        setStatus(state, L"");
    }
    if (remove) {
        removeTarget(state, *target);
    } else {
        // A failed target is switched on: its retry, never off.
        target->enabled = target->failed || !target->enabled;
        target->failed = false;
    }
    reconcileTargets(state);
    repaint(state);
}

void announceDisplayChange(const DesktopState& state)
{
    for (const auto& target : state.targets) {
        if (target->displayEvent) {
            SetEvent(target->displayEvent.get());
        }
    }
}

void removeTarget(DesktopState& state, Target& target)
{
    target.removed = true;
    if (target.stopEvent) {
        SetEvent(target.stopEvent.get());
    }
    for (Target** view : {&state.view.selectedTarget, &state.view.pressedTarget, &state.view.hoveredTarget}) {
        if (*view == &target) {
            *view = nullptr;
        }
    }
}

} // namespace orvalin
