#include "desktop/window_list.h"

#include "tests/desktop/desktop_fixture.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <deque>
#include <optional>

namespace orvalin::testing {
namespace {

using WindowList = DesktopFixture;

TEST_F(WindowList, OnlyWindowsThatMayBeTargetsDescribeThemselves)
{
    const std::wstring longTitle(600, L'x');
    struct Case {
        const char* what;
        HelperWindowOptions options;
        bool minimized;
        std::wstring expected;
    };
    const Case cases[] = {
        {"application window", {.title = L"Mail"}, false, L"Mail"},
        {"minimized", {.title = L"Mail"}, true, L"Mail"},
        {"owned app window", {.title = L"Mail", .owned = true, .appWindow = true}, false, L"Mail"},
        {"600-character title", {.title = longTitle.c_str()}, false, longTitle.substr(0, 511)},
        {"tool window", {.title = L"Mail", .tool = true}, false, L""},
        {"owned dialog", {.title = L"Mail", .owned = true}, false, L""},
        {"untitled", {.title = L""}, false, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HelperWindow helper(c.options);
        if (c.minimized) {
            helper.minimize();
        }
        EXPECT_EQ(describeCandidate(helper.window()), c.expected);
    }
    ShowWindow(mainWindow.handle(), SW_SHOWNOACTIVATE);
    EXPECT_EQ(describeCandidate(mainWindow.handle()), L"") << "this program's own window";
    EXPECT_EQ(describeCandidate(nullptr), L"");
}

bool listed(const DesktopState& state, HWND window)
{
    return std::any_of(state.candidates.begin(), state.candidates.end(),
                       [&](const WindowCandidate& c) { return c.window == window; });
}

TEST_F(WindowList, ListsEligibleWindowsOnly)
{
    const HelperWindow application({.title = L"Editor"});
    const HelperWindow tool({.title = L"Palette", .tool = true});
    ShowWindow(mainWindow.handle(), SW_SHOWNOACTIVATE);
    refreshWindowList(*state);
    EXPECT_TRUE(listed(*state, application.window()));
    EXPECT_FALSE(listed(*state, tool.window()));
    EXPECT_FALSE(listed(*state, mainWindow.handle()));
}

int32_t indexOf(const DesktopState& state, HWND window)
{
    const auto found = std::find_if(state.candidates.begin(), state.candidates.end(),
                                    [&](const WindowCandidate& c) { return c.window == window; });
    return found == state.candidates.end() ? -1 : static_cast<int32_t>(found - state.candidates.begin());
}

TEST_F(WindowList, SelectionFollowsItsWindowAndStaysInView)
{
    std::deque<HelperWindow> helpers;
    for (int i = 0; i < 10; ++i) {
        helpers.emplace_back(HelperWindowOptions{.title = L"Window"});
    }
    // Windows that were just created may still be restacked by the host for a moment:
    // each z-order is re-applied until the list shows it.
    const auto listedAt = [&](HWND window, int32_t index, auto&& arrange) {
        return waitUntil([&] {
            arrange();
            refreshWindowList(*state);
            return indexOf(*state, window) == index;
        });
    };
    const auto raise = [](HWND window) {
        SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    };
    const HWND chosen = helpers.back().window();
    ASSERT_TRUE(listedAt(chosen, 0, [&] { raise(chosen); }));
    state->view.selectedCandidate = 0;
    state->view.candidateScroll = 0;

    // Nine windows come above it: it moves to the tenth place.
    ASSERT_TRUE(listedAt(chosen, 9, [&] {
        for (int i = 0; i < 9; ++i) {
            raise(helpers[i].window());
        }
    }));
    EXPECT_EQ(state->view.selectedCandidate, 9);
    EXPECT_EQ(state->view.candidateScroll, 2) << "eight rows fit: scrolled just far enough";

    helpers.back().close();
    refreshWindowList(*state);
    EXPECT_EQ(state->view.selectedCandidate, -1);
    EXPECT_EQ(state->view.candidateScroll, 0);
}

TEST_F(WindowList, ScrollStaysInRange)
{
    for (int i = 0; i < 3; ++i) {
        state->candidates.push_back({nullptr, L"Window"});
    }
    state->view.candidateScroll = 5;
    clampCandidateScroll(*state);
    EXPECT_EQ(state->view.candidateScroll, 0) << "three candidates, eight rows";
    state->view.candidateScroll = -2;
    clampCandidateScroll(*state);
    EXPECT_EQ(state->view.candidateScroll, 0);
}

} // namespace
} // namespace orvalin::testing
