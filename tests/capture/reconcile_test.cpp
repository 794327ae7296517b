// The reconcile pass with the real capture worker as its entry point.

#include "capture/worker.h"
#include "desktop/add_target.h"
#include "desktop/control.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/wait.h"

namespace orvalin::testing {
namespace {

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
