#include "desktop/state.h"

#include <algorithm>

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

DesktopState* windowState(HWND window, UINT message, LPARAM lParam)
{
    const auto attached = reinterpret_cast<DesktopState*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    // Only the window's own creation attaches the state; a later one is forged.
    if (message == WM_NCCREATE && !attached) {
        auto* state = static_cast<DesktopState*>(reinterpret_cast<const CREATESTRUCTW*>(lParam)->lpCreateParams);
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(state));
        return state;
    }
    return attached;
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

int32_t visibleTargetCount(const DesktopState& state)
{
    return static_cast<int32_t>(std::count_if(state.targets.begin(), state.targets.end(),
                                              [](const auto& target) { return !target->removed; }));
}

Target* nthVisibleTarget(const DesktopState& state, int32_t n)
{
    for (const auto& target : state.targets) {
        if (!target->removed && n-- == 0) {
            return target.get();
        }
    }
    return nullptr;
}

int32_t visibleIndexOf(const DesktopState& state, const Target* target)
{
    int32_t index = 0;
    for (const auto& listed : state.targets) {
        if (listed->removed) {
            continue;
        }
        if (listed.get() == target) {
            return index;
        }
        ++index;
    }
    return -1;
}

void setStatus(DesktopState& state, const std::wstring& text)
{
    state.statusText = text;
    std::replace_if(state.statusText.begin(), state.statusText.end(),
                    [](wchar_t c) { return c == L'\r' || c == L'\n'; }, L' ');
    repaint(state);
}

} // namespace orvalin
