#include "desktop/control.h"

#include "base/errors.h"
#include "desktop/commands.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/helper_window.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <atomic>
#include <new>
#include <stdexcept>

namespace orvalin::testing {
namespace {

using testing::isTopmost;

// What the fake workers did; they cannot capture, being plain entry points.
std::atomic<int> workersStarted{0};
std::atomic<int> workersStopped{0};
UniqueHandle releaseWorkers; // manual reset: stopped workers may return

void returnAtOnce(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
}

void runUntilStoppedAndReleased(const Target&, HANDLE stopEvent, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
    WaitForSingleObject(stopEvent, INFINITE);
    ++workersStopped;
    WaitForSingleObject(releaseWorkers.get(), INFINITE);
}

void raiseAccessDenied(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
    throw hresult_error(E_ACCESSDENIED);
}

void raiseApplicationDefined(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
    throw hresult_error(static_cast<HRESULT>(0xE0040201));
}

void raiseRuntimeError(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
    throw std::runtime_error(regionNotOnOneMonitorText);
}

void raiseOutOfMemory(const Target&, HANDLE, HANDLE, HANDLE, EffectSettings&, HWND)
{
    ++workersStarted;
    throw std::bad_alloc();
}

class Reconcile : public DesktopFixture {
protected:
    explicit Reconcile(WorkerEntry entry = runUntilStoppedAndReleased) : DesktopFixture(entry)
    {
        workersStarted = 0;
        workersStopped = 0;
        releaseWorkers.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    ~Reconcile() override
    {
        SetEvent(releaseWorkers.get());
        state.reset(); // joins the workers before the event closes
    }

    // Runs passes until the condition holds, as the main window's timer would.
    bool reconcileUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            reconcileTargets(*state);
            return condition();
        });
    }
};

TEST_F(Reconcile, WorkerEndingOnItsOwnFailsTheTargetWithItsReason)
{
    const std::wstring accessDenied = errorMessage(hresult_error(E_ACCESSDENIED, nullptr));
    ASSERT_FALSE(accessDenied.empty());
    struct Case {
        WorkerEntry entry;
        std::wstring errorText;
    };
    const Case cases[] = {
        {returnAtOnce, L"Capture ended. Re-enable the target to retry."},
        {raiseAccessDenied, accessDenied},
        {raiseApplicationDefined, L"Capture ended. Re-enable the target to retry."},
        {raiseRuntimeError, L"Could not start or continue capture."},
        {raiseOutOfMemory, L"Could not start or continue capture."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::string(c.errorText.begin(), c.errorText.end()));
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), c.entry);
        state->mainWindow = mainWindow.handle();
        workersStarted = 0;
        Target& target = addRegionTarget(L"Region");

        ASSERT_TRUE(reconcileUntil([&] { return target.failed; }));
        EXPECT_EQ(target.errorText, c.errorText);
        EXPECT_EQ(state->statusText, L"Region: " + c.errorText);
        EXPECT_FALSE(target.stopEvent);
        EXPECT_FALSE(target.wakeEvent);
        reconcileTargets(*state);
        EXPECT_EQ(workersStarted, 1) << "a failed target restarts only when toggled";
    }
}

TEST_F(Reconcile, FailedTargetRestartsWhenToggled)
{
    state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), returnAtOnce);
    state->mainWindow = mainWindow.handle();
    Target& target = addRegionTarget(L"Region");
    ASSERT_TRUE(reconcileUntil([&] { return target.failed; }));

    toggleTarget(*state, &target, false);
    EXPECT_TRUE(target.enabled);
    EXPECT_FALSE(target.failed);
    EXPECT_TRUE(state->statusText.empty());
    EXPECT_TRUE(target.worker.joinable());
    EXPECT_TRUE(waitUntil([] { return workersStarted == 2; }));
}

TEST_F(Reconcile, ReenablingBeforeTheWorkerEndedStartsNoSecondWorker)
{
    Target& target = addRegionTarget(L"Region");
    reconcileTargets(*state);
    ASSERT_TRUE(target.worker.joinable());

    toggleTarget(*state, &target, false);
    EXPECT_FALSE(target.enabled);
    toggleTarget(*state, &target, false);
    EXPECT_TRUE(target.enabled);
    EXPECT_TRUE(waitUntil([] { return workersStopped == 1; }));
    reconcileTargets(*state);
    EXPECT_EQ(workersStarted, 1);

    SetEvent(releaseWorkers.get());
    ASSERT_TRUE(reconcileUntil([] { return workersStarted == 2; }));
    EXPECT_FALSE(target.failed);
    EXPECT_TRUE(state->statusText.empty());
}

TEST_F(Reconcile, OverlaySwitchStopsEveryWorkerInOnePassAndRestartsThem)
{
    addRegionTarget(L"One", {0, 0, 10, 10});
    addRegionTarget(L"Two", {20, 0, 30, 10});
    addRegionTarget(L"Three", {40, 0, 50, 10});
    reconcileTargets(*state);
    ASSERT_TRUE(waitUntil([] { return workersStarted == 3; }));

    executeCommand(*state, NavOverlay);
    EXPECT_FALSE(state->overlayOn);
    EXPECT_TRUE(waitUntil([] { return workersStopped == 3; })) << "without a further pass";
    for (const auto& target : state->targets) {
        EXPECT_TRUE(target->enabled);
    }

    SetEvent(releaseWorkers.get());
    ASSERT_TRUE(reconcileUntil([&] {
        return std::none_of(state->targets.begin(), state->targets.end(),
                            [](const auto& t) { return t->worker.joinable(); });
    }));
    executeCommand(*state, NavOverlay);
    EXPECT_TRUE(waitUntil([] { return workersStarted == 6; }));
}

TEST_F(Reconcile, RunningRegionKeepsTheMainWindowTopmost)
{
    ASSERT_FALSE(isTopmost(mainWindow.handle()));
    Target& region = addRegionTarget(L"Region");
    reconcileTargets(*state);
    EXPECT_TRUE(isTopmost(mainWindow.handle()));
    EXPECT_TRUE(state->mainWindowTopmost);

    toggleTarget(*state, &region, false);
    EXPECT_TRUE(isTopmost(mainWindow.handle())) << "until the worker has been joined";
    SetEvent(releaseWorkers.get());
    ASSERT_TRUE(reconcileUntil([&] { return !region.worker.joinable(); }));
    EXPECT_FALSE(isTopmost(mainWindow.handle()));
    EXPECT_FALSE(state->mainWindowTopmost);
}

TEST_F(Reconcile, WindowTargetsAloneNeverMakeTheMainWindowTopmost)
{
    const HelperWindow helper;
    Target& target = addRegionTarget(L"Window");
    target.window = helper.window();
    target.processId = helper.processId();
    reconcileTargets(*state);
    ASSERT_TRUE(target.worker.joinable());
    EXPECT_FALSE(isTopmost(mainWindow.handle()));
}

TEST_F(Reconcile, CloseWithoutTargetsDestroysTheMainWindowAtOnce)
{
    state->closing = true;
    reconcileTargets(*state);
    EXPECT_FALSE(IsWindow(mainWindow.handle()));
}

TEST_F(Reconcile, CloseWaitsForTheLastWorker)
{
    addRegionTarget(L"One", {0, 0, 10, 10});
    addRegionTarget(L"Two", {20, 0, 30, 10});
    reconcileTargets(*state);
    state->closing = true;
    reconcileTargets(*state);
    EXPECT_TRUE(IsWindow(mainWindow.handle()));
    EXPECT_TRUE(waitUntil([] { return workersStopped == 2; }));
    reconcileTargets(*state);
    EXPECT_TRUE(IsWindow(mainWindow.handle())) << "both workers are still running";

    SetEvent(releaseWorkers.get());
    EXPECT_TRUE(reconcileUntil([&] { return !IsWindow(mainWindow.handle()); }));
    EXPECT_EQ(workersStarted, 2) << "nothing starts while closing";
}

TEST_F(Reconcile, RemovingErasesAfterTheJoinAndMovesTheFocus)
{
    Target& target = addRegionTarget(L"Region");
    reconcileTargets(*state);
    state->view.selectedTarget = &target;
    state->view.focusedItem = TargetRow;

    toggleTarget(*state, &target, true);
    EXPECT_EQ(state->view.selectedTarget, nullptr);
    EXPECT_EQ(state->view.focusedItem, AddWindow);
    ASSERT_EQ(state->targets.size(), 1u) << "kept, invisible, while its worker runs";
    EXPECT_EQ(visibleTargetCount(*state), 0);

    SetEvent(releaseWorkers.get());
    EXPECT_TRUE(reconcileUntil([&] { return state->targets.empty(); }));
    EXPECT_TRUE(state->statusText.empty());
}

TEST_F(Reconcile, TargetWindowThatWentAwayLeavesWithoutAMessage)
{
    HelperWindow helper;
    Target& closed = addRegionTarget(L"Closed");
    closed.window = helper.window();
    closed.processId = helper.processId();
    const HelperWindow other;
    Target& reused = addRegionTarget(L"Reused");
    reused.window = other.window();
    reused.processId = GetCurrentProcessId(); // the handle now belongs to another process
    reconcileTargets(*state);
    EXPECT_TRUE(closed.worker.joinable());
    ASSERT_EQ(state->targets.size(), 1u) << "the reused handle is caught before its start";

    helper.close();
    SetEvent(releaseWorkers.get());
    EXPECT_TRUE(reconcileUntil([&] { return state->targets.empty(); }));
    EXPECT_TRUE(state->statusText.empty());
}

TEST_F(Reconcile, FollowsTheMinimizedStateOfTargetWindows)
{
    const HelperWindow helper;
    Target& target = addRegionTarget(L"Window");
    target.window = helper.window();
    target.processId = helper.processId();
    helper.minimize();
    reconcileTargets(*state);
    EXPECT_TRUE(target.minimized);
    helper.restore();
    reconcileTargets(*state);
    EXPECT_FALSE(target.minimized);
}

} // namespace
} // namespace orvalin::testing
