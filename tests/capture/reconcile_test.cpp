// The reconcile pass with the real capture worker as its entry point.

#include "capture/worker.h"
#include "capture/overlay.h"
#include "desktop/add_target.h"
#include "desktop/captions.h"
#include "desktop/control.h"
#include "devhost/faults.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

namespace orvalin::testing {
namespace {

bool anOverlayShown()
{
    bool shown = false;
    EnumWindows(
        [](HWND window, LPARAM result) {
            DWORD processId = 0;
            GetWindowThreadProcessId(window, &processId);
            if (processId == GetCurrentProcessId() && IsWindowVisible(window) && className(window) == overlayClassName) {
                *reinterpret_cast<bool*>(result) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

class RealWorkers : public DesktopFixture {
protected:
    RealWorkers() : DesktopFixture(runCaptureWorker) {}
    ~RealWorkers() override
    {
        // Every worker has ended before the stand-ins go.
        state.reset();
    }

    bool reconcileUntil(const std::function<bool()>& condition)
    {
        return waitUntil([&] {
            reconcileTargets(*state);
            return condition();
        });
    }

    testing::StandInsInstalled standIns;
};

TEST_F(RealWorkers, StartAndStopCleanly)
{
    addTarget(*state, AddRequest{nullptr, {0, 0, 1920, 1080}});
    ASSERT_EQ(state->targets.size(), 1u);
    Target& target = *state->targets[0];
    ASSERT_TRUE(target.worker.joinable());

    toggleTarget(*state, &target, false);
    ASSERT_TRUE(reconcileUntil([&] { return !target.worker.joinable(); }));
    EXPECT_FALSE(target.failed);
    EXPECT_TRUE(target.errorText.empty());
    EXPECT_TRUE(state->statusText.empty());
}

// The row tells of a restart after a lost device while it lasts: a device that stays lost
// is tried until the target is turned off, and one that comes back shows the target again.
TEST_F(RealWorkers, RowTellsOfARestartUntilTheTargetIsShownAgainOrTurnedOff)
{
    const std::wstring restarting = L"Window  \u00B7  Starting again after the graphics device was lost";
    const HelperWindow helper;
    addTarget(*state, AddRequest{helper.window(), {}});
    ASSERT_EQ(state->targets.size(), 1u);
    Target& target = *state->targets[0];
    ASSERT_TRUE(reconcileUntil([&] { return anOverlayShown(); }));

    devhost::injectFault(devhost::EntryPoint::Present, static_cast<uint32_t>(DXGI_ERROR_DEVICE_REMOVED),
                         devhost::Repeat::Always);
    helper.repaint(1);
    EXPECT_TRUE(reconcileUntil([&] { return targetDetail(*state, target) == restarting; }));
    toggleTarget(*state, &target, false);
    EXPECT_TRUE(reconcileUntil([&] { return !target.worker.joinable(); }));
    EXPECT_FALSE(target.failed);
    EXPECT_TRUE(state->statusText.empty());
    EXPECT_EQ(targetDetail(*state, target), L"Window  \u00B7  Disabled");
    EXPECT_FALSE(anOverlayShown());

    toggleTarget(*state, &target, false);
    EXPECT_TRUE(reconcileUntil([&] { return targetDetail(*state, target) == restarting; }));
    devhost::clearFaults();
    EXPECT_TRUE(reconcileUntil(
        [&] { return anOverlayShown() && targetDetail(*state, target) == L"Window  \u00B7  Active"; }));
    EXPECT_FALSE(target.failed);
}

TEST_F(RealWorkers, RegionOffOneMonitorEndsAsTheGenericFailure)
{
    // addTarget refuses such a region; a worker handed one still fails safely.
    Target& target = addRegionTarget(L"Region", {1800, 100, 2000, 200});
    ASSERT_TRUE(reconcileUntil([&] { return target.failed; }));
    EXPECT_EQ(target.errorText, L"Could not start or continue capture.");
    EXPECT_EQ(state->statusText, L"Region: Could not start or continue capture.");
}

} // namespace
} // namespace orvalin::testing
