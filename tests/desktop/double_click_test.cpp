// Double clicks on buttons whose first click changes the page: the second press must
// not act on what the first one brought up.

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/pickers.h"
#include "tests/desktop/picker_fixture.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace orvalin::testing {
namespace {

// A user's slower double-click setting, so that a slow host still pairs two clicks
// between which the test waits for the picker to open.
class SlowDoubleClicks {
public:
    SlowDoubleClicks() { SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, 5000, nullptr, 0); }
    ~SlowDoubleClicks() { SystemParametersInfoW(SPI_SETDOUBLECLICKTIME, saved_, nullptr, 0); }
    SlowDoubleClicks(const SlowDoubleClicks&) = delete;
    SlowDoubleClicks& operator=(const SlowDoubleClicks&) = delete;

private:
    UINT saved_ = GetDoubleClickTime();
};

class DoubleClick : public MainWindowWithPickers {
public:
    // The middle of a command's rectangle on the page shown now, in client pixels.
    POINT middleOf(int32_t id) const
    {
        const D2D1_RECT_F r = computeLayout(*state).commandRects[id];
        return {static_cast<LONG>((r.left + r.right) / 2), static_cast<LONG>((r.top + r.bottom) / 2)};
    }

    POINT onScreen(POINT client) const
    {
        ClientToScreen(window, &client);
        return client;
    }

    void removeAllTargets() const
    {
        for (const auto& target : state->targets) {
            toggleTarget(*state, target.get(), true);
        }
        ASSERT_TRUE(waitUntil([&] { return state->targets.empty(); }));
    }
};

// The pointer's press and release, seen by the picker before the pointer moves on.
void pickWithPointer(const DesktopState& state, POINT from, POINT to)
{
    ASSERT_TRUE(movePointer(from));
    pressLeftButton();
    ASSERT_TRUE(waitUntil([&] { return state.picker.dragging; })) << "the picker did not take the press";
    ASSERT_TRUE(movePointer(to));
    releaseLeftButton();
}

TEST_F(DoubleClick, AddsAListEntryOnlyWhenItsFirstPressLandedOnThatEntry)
{
    // Enough windows for a row of the list to come up under "Choose from list".
    std::vector<std::unique_ptr<HelperWindow>> applications;
    for (int i = 0; i < 7; ++i) {
        applications.push_back(std::make_unique<HelperWindow>(HelperWindowOptions{.rect = helperRect}));
        ASSERT_TRUE(hasSettled(*applications.back()));
    }
    focus();
    navigate(*state, AddWindowPage, StartPicker);
    const POINT button = middleOf(ChooseFromList);
    struct Input {
        const char* what;
        std::function<void()> doubleClick;
    };
    const Input inputs[] = {
        {"messages",
         [&] {
             click(button.x, button.y);
             send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(button.x, button.y));
             send(WM_LBUTTONUP, 0, MAKELPARAM(button.x, button.y));
         }},
        {"real input",
         [&] {
             ASSERT_TRUE(movePointer(onScreen(button)));
             pressLeftButton();
             releaseLeftButton();
             pressLeftButton();
             releaseLeftButton();
         }},
    };
    struct Case {
        const char* what;
        bool listShown; // before the first press
        bool adds;
    };
    const Case cases[] = {
        {"on \"Choose from list\"", false, false},
        {"on a list entry", true, true},
    };
    for (const Input& input : inputs) {
        for (const Case& c : cases) {
            SCOPED_TRACE(::testing::Message() << input.what << ", " << c.what);
            navigate(*state, AddWindowPage, StartPicker);
            state->view.selectedCandidate = -1; // the list would keep an earlier case's selection
            if (c.listShown) {
                executeCommand(*state, ChooseFromList);
            }
            input.doubleClick();
            // The second press selects the entry under the pointer, and may add it.
            ASSERT_TRUE(waitUntil([&] {
                return c.adds ? state->targets.size() == 1 : state->view.listMode && state->view.selectedCandidate >= 0;
            }));
            if (!c.adds) {
                const int32_t entry = hitCandidateRow(*state, toDips(*state, MAKELPARAM(button.x, button.y)));
                ASSERT_GE(entry, 0);
                EXPECT_EQ(state->view.selectedCandidate, entry);
                const HWND shown = state->candidates[static_cast<size_t>(entry)].window;
                EXPECT_TRUE(std::any_of(applications.begin(), applications.end(),
                                        [&](const auto& application) { return application->window() == shown; }))
                    << "the entry under the pointer could have been added";
            }
            EXPECT_EQ(state->targets.size(), c.adds ? 1u : 0u);
            removeAllTargets();
        }
    }
}

TEST_F(DoubleClick, KeepsThePickerItsFirstClickOpenedForThePickThatFollows)
{
    const SlowDoubleClicks slowDoubleClicks;
    ASSERT_EQ(GetDoubleClickTime(), 5000u);
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    const HWND app = application.window();
    RECT frame{};
    GetWindowRect(app, &frame);
    POINT clientOrigin{0, 0};
    ClientToScreen(app, &clientOrigin);
    const POINT caption{(frame.left + frame.right) / 2, (frame.top + clientOrigin.y) / 2};
    const RECT region{900, 600, 1200, 800}; // on the primary monitor, beside the main window
    struct Case {
        const char* what;
        Page page;
        bool listMode;
        POINT from, to;
        HWND window; // null: the region
    };
    const Case cases[] = {
        {"Start drawing", AddRegionPage, false, {region.left, region.top}, {region.right, region.bottom}, nullptr},
        {"Start window selection", AddWindowPage, false, caption, caption, app},
        {"Pick by title bar", AddWindowPage, true, caption, caption, app},
    };
    focus();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        navigate(*state, c.page, StartPicker);
        if (c.listMode) {
            executeCommand(*state, ChooseFromList);
        }
        ASSERT_TRUE(movePointer(onScreen(middleOf(StartPicker))));
        pressLeftButton();
        releaseLeftButton();
        ASSERT_TRUE(waitUntil([&] { return state->picker.window != nullptr; }));
        pressLeftButton();
        releaseLeftButton();
        pickWithPointer(*state, c.from, c.to);
        ASSERT_TRUE(waitUntil([&] { return state->targets.size() == 1; }));
        if (c.window) {
            EXPECT_EQ(state->targets[0]->window, c.window);
        } else {
            EXPECT_TRUE(EqualRect(&state->targets[0]->region, &region));
        }
        removeAllTargets();
        focus();
    }
}

using PickerDoubleClick = PickerFixture;

// Posted, so that each carries its own message time, as input does.
void postPress(HWND picker, UINT message, POINT screen)
{
    ScreenToClient(picker, &screen);
    PostMessageW(picker, message, message == WM_LBUTTONDOWN ? MK_LBUTTON : 0, MAKELPARAM(screen.x, screen.y));
}

TEST_F(PickerDoubleClick, PassesOverOnlyTheSecondPressOfTheDoubleClickThatOpenedIt)
{
    const int halfWidth = GetSystemMetrics(SM_CXDOUBLECLK) / 2;
    const int halfHeight = GetSystemMetrics(SM_CYDOUBLECLK) / 2;
    const DWORD limit = GetDoubleClickTime();
    constexpr POINT opening{700, 500};
    const RECT drag{900, 600, 1000, 700};
    struct Case {
        const char* what;
        std::optional<DWORD> openedAgo; // the main window's press before the picker opened
        POINT second;
        bool passedOver;
    };
    const Case cases[] = {
        {"at the first press, soon after", 100, opening, true},
        {"at a corner of the double-click rectangle", 100, {opening.x + halfWidth, opening.y - halfHeight}, true},
        {"just outside the double-click rectangle", 100, {opening.x - halfWidth - 1, opening.y}, false},
        {"after the double-click time", limit + 1000, opening, false},
        {"no press before the picker opened", std::nullopt, opening, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        state->view.lastPress = std::nullopt;
        if (c.openedAgo) {
            state->view.lastPress = PointerPress{GetTickCount() - *c.openedAgo, opening, nullptr};
        }
        startPicker(*state, false);
        const HWND picker = state->picker.window;
        ASSERT_NE(picker, nullptr);
        postPress(picker, WM_LBUTTONDOWN, c.second);
        postPress(picker, WM_LBUTTONUP, c.second);
        // A drag after it: a second press passed over leaves the picker open for it.
        postPress(picker, WM_LBUTTONDOWN, {drag.left, drag.top});
        postPress(picker, WM_LBUTTONUP, {drag.right, drag.bottom});
        ASSERT_TRUE(waitUntilClosed());
        ASSERT_EQ(owner.messages.size(), c.passedOver ? 2u : 1u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
        if (c.passedOver) {
            EXPECT_EQ(owner.messages[1].message, RegionPickedMessage);
            EXPECT_TRUE(EqualRect(&owner.messages[1].region, &drag));
        }
    }
}

} // namespace
} // namespace orvalin::testing
