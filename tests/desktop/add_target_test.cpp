#include "desktop/add_target.h"

#include "desktop/commands.h"
#include "desktop/control.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/helper_window.h"

#include <optional>

namespace orvalin::testing {
namespace {

constexpr wchar_t alreadyListed[] = L"That window is already in Targets.";
constexpr wchar_t overlaps[] = L"Draw a region that does not overlap an existing region.";
constexpr wchar_t unavailable[] = L"That window is no longer available.";
constexpr wchar_t notOnOneMonitor[] = L"Draw a region contained in one monitor.";

using AddTarget = DesktopFixture;

AddRequest regionRequest(RECT region)
{
    return AddRequest{nullptr, region};
}

TEST_F(AddTarget, RegionsMustLieInOneMonitorWithoutOverlapping)
{
    // The test display: (0,0)-(1920,1080) and (1920,0)-(3200,1024).
    struct Case {
        const char* what;
        RECT region;
        const wchar_t* status;
        const wchar_t* name; // of the new target; null when refused
    };
    const Case cases[] = {
        {"inside the first monitor", {100, 100, 300, 300}, L"", L"Desktop region 1"},
        {"sharing an edge", {300, 100, 500, 300}, L"", L"Desktop region 2"},
        {"overlapping by one pixel", {299, 299, 400, 400}, overlaps, nullptr},
        {"empty", {600, 600, 600, 700}, notOnOneMonitor, nullptr},
        {"inverted", {700, 700, 600, 800}, notOnOneMonitor, nullptr},
        {"spanning both monitors", {1800, 100, 2000, 200}, notOnOneMonitor, nullptr},
        {"crossing the outer edge", {3100, 100, 3300, 200}, notOnOneMonitor, nullptr},
        {"off every monitor", {2000, 1030, 2100, 1070}, notOnOneMonitor, nullptr},
        {"a whole monitor", {1920, 0, 3200, 1024}, L"", L"Desktop region 3"},
        {"overlapping and crossing", {1900, 0, 1930, 10}, overlaps, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const size_t before = state->targets.size();
        const int32_t number = state->nextRegionNumber;
        addTarget(*state, regionRequest(c.region));
        EXPECT_EQ(state->statusText, c.status);
        if (c.name) {
            ASSERT_EQ(state->targets.size(), before + 1);
            EXPECT_EQ(state->targets.back()->name, c.name);
            EXPECT_TRUE(EqualRect(&state->targets.back()->region, &c.region));
        } else {
            EXPECT_EQ(state->targets.size(), before);
            EXPECT_EQ(state->nextRegionNumber, number) << "a refusal uses no number";
        }
    }
}

TEST_F(AddTarget, RegionNumbersAreNeverGivenBack)
{
    for (int i = 0; i < 3; ++i) {
        addTarget(*state, regionRequest({100 * i, 0, 100 * i + 50, 50}));
    }
    removeTarget(*state, *state->targets[1]);
    addTarget(*state, regionRequest({100, 100, 150, 150}));
    EXPECT_EQ(state->targets.back()->name, L"Desktop region 4");
}

TEST_F(AddTarget, AcceptedTargetIsSelectedAndShownAtTheEndOfTheList)
{
    state->view.page = EffectsPage;
    state->statusText = L"Earlier message";
    for (int i = 0; i < 4; ++i) {
        addTarget(*state, regionRequest({100 * i, 0, 100 * i + 50, 50}));
    }
    const Target* last = state->targets.back().get();
    EXPECT_EQ(state->view.selectedTarget, last);
    EXPECT_EQ(state->view.page, TargetsPage);
    EXPECT_EQ(state->view.focusedItem, TargetRow);
    EXPECT_EQ(state->view.targetScroll, 1) << "four targets, three rows";
    EXPECT_TRUE(state->statusText.empty());
    EXPECT_TRUE(last->enabled);
    EXPECT_TRUE(last->worker.joinable()) << "started at once";
}

TEST_F(AddTarget, AddedWhileTheOverlayIsOffWaitsForIt)
{
    state->overlayOn = false;
    addTarget(*state, regionRequest({0, 0, 50, 50}));
    ASSERT_EQ(state->targets.size(), 1u);
    EXPECT_TRUE(state->targets[0]->enabled);
    EXPECT_FALSE(state->targets[0]->worker.joinable());
    executeCommand(*state, NavOverlay);
    EXPECT_TRUE(state->targets[0]->worker.joinable());
}

TEST_F(AddTarget, WindowIsAddedOnceUntilRemoved)
{
    const HelperWindow helper({.title = L"Notes"});
    addTarget(*state, AddRequest{helper.window()});
    ASSERT_EQ(state->targets.size(), 1u);
    const Target& first = *state->targets[0];
    EXPECT_EQ(first.name, L"Notes");
    EXPECT_EQ(first.processId, helper.processId());

    addTarget(*state, AddRequest{helper.window()});
    EXPECT_EQ(state->statusText, alreadyListed);
    EXPECT_EQ(state->targets.size(), 1u);

    removeTarget(*state, *state->targets[0]); // removed, not yet erased
    addTarget(*state, AddRequest{helper.window()});
    EXPECT_TRUE(state->statusText.empty());
    EXPECT_EQ(visibleTargetCount(*state), 1);
}

TEST_F(AddTarget, WindowsThatMayNotBeTargetsAreRefused)
{
    const TestMainWindow ownWindow;
    ShowWindow(ownWindow.handle(), SW_SHOWNOACTIVATE);
    std::optional<HelperWindow> closedHelper(std::in_place);
    const HWND closed = closedHelper->window();
    closedHelper->close();
    closedHelper.reset();

    struct Case {
        const char* what;
        std::optional<HelperWindowOptions> helper; // else `window`
        HWND window;
    };
    const Case cases[] = {
        {"untitled", HelperWindowOptions{.title = L""}, nullptr},
        {"tool window", HelperWindowOptions{.tool = true}, nullptr},
        {"owned", HelperWindowOptions{.owned = true}, nullptr},
        {"this program's own", std::nullopt, ownWindow.handle()},
        {"closed", std::nullopt, closed},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<HelperWindow> helper;
        if (c.helper) {
            helper.emplace(*c.helper);
        }
        addTarget(*state, AddRequest{helper ? helper->window() : c.window});
        EXPECT_EQ(state->statusText, unavailable);
        EXPECT_TRUE(state->targets.empty());
    }
}

TEST_F(AddTarget, OwnedAppWindowMayBeATarget)
{
    const HelperWindow helper({.owned = true, .appWindow = true});
    addTarget(*state, AddRequest{helper.window()});
    EXPECT_EQ(state->targets.size(), 1u);
}

} // namespace
} // namespace orvalin::testing
