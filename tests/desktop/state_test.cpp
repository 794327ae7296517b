#include "desktop/state.h"

#include <gtest/gtest.h>

#include <array>
#include <thread>

namespace orvalin {
namespace {

void noWorker(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND) {}

UniqueHandle newEvent(bool manualReset)
{
    UniqueHandle event(CreateEventW(nullptr, manualReset, FALSE, nullptr));
    EXPECT_TRUE(event);
    return event;
}

bool isSignalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

Target& addTarget(DesktopState& state, bool removed)
{
    auto target = std::make_unique<Target>();
    target->removed = removed;
    target->stopEvent = newEvent(true);
    target->wakeEvent = newEvent(false);
    state.targets.push_back(std::move(target));
    return *state.targets.back();
}

// A window of the test's own whose update region shows whether it was repainted.
struct PlainWindow {
    PlainWindow()
        : handle(CreateWindowExW(0, L"STATIC", L"", WS_POPUP | WS_VISIBLE, 0, 0, 40, 40, nullptr,
                                 nullptr, nullptr, nullptr))
    {
    }
    ~PlainWindow() { DestroyWindow(handle); }
    HWND handle;
};

TEST(DesktopState, StartsWithTheInitialModel)
{
    const DesktopState state(GetModuleHandleW(nullptr), noWorker);
    EXPECT_EQ(state.workerEntry, &noWorker);
    EXPECT_EQ(state.mainWindow, nullptr);
    EXPECT_EQ(state.view.selectedCandidate, -1);
    EXPECT_EQ(state.view.hoveredItem, -1);
    EXPECT_EQ(state.view.pressedItem, -1);
    EXPECT_EQ(state.view.focusedItem, 0);
    EXPECT_EQ(state.view.page, TargetsPage);
    EXPECT_FLOAT_EQ(state.view.sidebarWidth, 50.0f);
    EXPECT_EQ(state.nextRegionNumber, 1);
    EXPECT_TRUE(state.overlayOn);
    EXPECT_FALSE(state.closing);
    EXPECT_TRUE(state.effects.dimming);
    EXPECT_EQ(state.effects.dimLevel, 50);
    EXPECT_EQ(state.effects.tintColor, 0x0040BFFFu);
    EXPECT_EQ(state.customColors, (std::array<COLORREF, 16>{}));
    EXPECT_TRUE(state.targets.empty());
}

TEST(DesktopState, PublishWithoutTargetsCopiesAndRepaints)
{
    PlainWindow window;
    ValidateRect(window.handle, nullptr);
    DesktopState state(GetModuleHandleW(nullptr), noWorker);
    state.mainWindow = window.handle;
    state.effects = EffectValues{true, false, true, 30, 70, 0x00112233};

    publishEffects(state);

    const EffectSnapshot snapshot = takeEffectSnapshot(state.sharedEffects);
    EXPECT_TRUE(snapshot.invert);
    EXPECT_FALSE(snapshot.dimActive);
    EXPECT_EQ(snapshot.tintAmount, 70);
    EXPECT_EQ(snapshot.tintColor, 0x00112233u);
    EXPECT_TRUE(GetUpdateRect(window.handle, nullptr, FALSE));
}

TEST(DesktopState, PublishWakesEveryWorkerRemovedOnesIncluded)
{
    DesktopState state(GetModuleHandleW(nullptr), noWorker);
    const Target& running = addTarget(state, false);
    const Target& removed = addTarget(state, true);
    state.targets.push_back(std::make_unique<Target>()); // never started: no events

    publishEffects(state);

    EXPECT_TRUE(isSignalled(running.wakeEvent.get()));
    EXPECT_TRUE(isSignalled(removed.wakeEvent.get()));
    EXPECT_FALSE(isSignalled(running.stopEvent.get()));
}

TEST(DesktopState, TeardownStopsEveryWorkerBeforeTheFirstJoin)
{
    // Each worker, once stopped, records whether the other is stopped too without a
    // join in between: a teardown that joined the first worker before stopping the
    // second would leave the first one waiting in vain.
    std::array<bool, 2> otherWasStopped{};
    {
        DesktopState state(GetModuleHandleW(nullptr), noWorker);
        Target& first = addTarget(state, false);
        Target& second = addTarget(state, false);
        const std::array<HANDLE, 2> stops{first.stopEvent.get(), second.stopEvent.get()};
        for (size_t i = 0; i < 2; ++i) {
            state.targets[i]->worker = std::thread([&otherWasStopped, stops, i] {
                WaitForSingleObject(stops[i], INFINITE);
                otherWasStopped[i] = WaitForSingleObject(stops[1 - i], 10000) == WAIT_OBJECT_0;
            });
        }
    }
    EXPECT_TRUE(otherWasStopped[0]);
    EXPECT_TRUE(otherWasStopped[1]);
}

TEST(DesktopState, TeardownDestroysThePreviewWindow)
{
    PlainWindow window;
    {
        DesktopState state(GetModuleHandleW(nullptr), noWorker);
        state.previewWindow = window.handle;
    }
    EXPECT_FALSE(IsWindow(window.handle));
}

} // namespace
} // namespace orvalin
