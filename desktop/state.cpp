#include "desktop/state.h"

namespace orvalin {

DesktopState::DesktopState(HINSTANCE instance, WorkerEntry workerEntry)
    : instance(instance), workerEntry(workerEntry)
{
}

DesktopState::~DesktopState()
{
    if (previewWindow) {
        DestroyWindow(previewWindow);
    }
    // Every worker is told to stop before the first join, so they wind down together.
    for (const auto& target : targets) {
        if (target->stopEvent) {
            SetEvent(target->stopEvent.get());
        }
    }
    for (const auto& target : targets) {
        if (target->worker.joinable()) {
            target->worker.join();
        }
    }
}

void repaint(const DesktopState& state)
{
    // A null window would invalidate every window on the desktop.
    if (state.mainWindow) {
        InvalidateRect(state.mainWindow, nullptr, FALSE);
    }
}

void publishEffects(DesktopState& state)
{
    {
        const std::lock_guard lock(state.sharedEffects.mutex);
        state.sharedEffects.values = state.effects;
    }
    for (const auto& target : state.targets) {
        if (target->wakeEvent) {
            SetEvent(target->wakeEvent.get());
        }
    }
    repaint(state);
}

} // namespace orvalin
