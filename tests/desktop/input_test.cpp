// Keys, presses, slider drags and the sidebar's animation.

#include "desktop/input.h"

#include "desktop/commands.h"
#include "desktop/layout.h"
#include "desktop/sidebar_animation.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/support/helper_window.h"

#include <functional>
#include <vector>

namespace orvalin::testing {
namespace {

using Keyboard = DesktopFixture;

void keys(DesktopState& state, std::initializer_list<WPARAM> pressed)
{
    for (const WPARAM key : pressed) {
        onKeyDown(state, key);
    }
}

// The focus stops met by Tab (or Shift+Tab) from the Targets entry, once round.
std::vector<int32_t> tabOrder(DesktopState& state)
{
    std::vector<int32_t> stops;
    state.view.focusedItem = NavTargets;
    do {
        onKeyDown(state, VK_TAB);
        stops.push_back(state.view.focusedItem);
    } while (state.view.focusedItem != NavTargets && stops.size() <= commandCount);
    return stops;
}

// Holds Shift down for this thread's key state.
class ShiftHeld {
public:
    ShiftHeld()
    {
        GetKeyboardState(saved_);
        BYTE held[256];
        GetKeyboardState(held);
        held[VK_SHIFT] = 0x80;
        SetKeyboardState(held);
    }
    ~ShiftHeld() { SetKeyboardState(saved_); }
    ShiftHeld(const ShiftHeld&) = delete;
    ShiftHeld& operator=(const ShiftHeld&) = delete;

private:
    BYTE saved_[256]{};
};

TEST_F(Keyboard, TabVisitsEveryPageInItsOrder)
{
    const std::vector<int32_t> sidebar{1, 2, 3, 4, 5};
    auto then = [&](std::vector<int32_t> content) {
        std::vector<int32_t> order = sidebar;
        order.insert(order.end(), content.begin(), content.end());
        order.push_back(0);
        return order;
    };
    struct Case {
        const char* what;
        std::function<void(DesktopState&)> setup;
        std::vector<int32_t> order;
    };
    const Case cases[] = {
        {"Targets, empty", [](DesktopState&) {}, then({7, 8, 9})},
        {"Targets with a target", [](DesktopState& s) { s.targets.push_back(std::make_unique<Target>()); }, then({6, 7, 8, 9})},
        {"Add window", [](DesktopState& s) { s.view.page = AddWindowPage; }, then({10, 11, 12})},
        {"window list, an entry selected",
         [](DesktopState& s) {
             s.view.page = AddWindowPage;
             s.view.listMode = true;
             s.candidates.push_back({nullptr, L"Window"});
             s.view.selectedCandidate = 0;
         },
         then({7, 10, 12, 13})},
        {"window list, nothing selected",
         [](DesktopState& s) {
             s.view.page = AddWindowPage;
             s.view.listMode = true;
         },
         then({10, 12, 13})},
        {"Add region", [](DesktopState& s) { s.view.page = AddRegionPage; }, then({10, 12})},
        {"Effects, a custom colour",
         [](DesktopState& s) {
             s.view.page = EffectsPage;
             s.effects.tintColor = 0x00123456;
         },
         then({14, 15, 16, 17, 18, 19, 23, 24})},
        {"Effects, Red",
         [](DesktopState& s) {
             s.view.page = EffectsPage;
             s.effects.tintColor = 0x005050FF;
         },
         then({14, 15, 16, 17, 18, 20, 23, 24})},
        {"Settings", [](DesktopState& s) { s.view.page = SettingsPage; }, then({25})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped);
        state->mainWindow = mainWindow.handle();
        c.setup(*state);
        EXPECT_EQ(tabOrder(*state), c.order);
    }
}

TEST_F(Keyboard, ShiftTabGoesBackwards)
{
    state->view.page = EffectsPage;
    state->effects.tintColor = 0x005050FF;
    const ShiftHeld shift;
    EXPECT_EQ(tabOrder(*state), (std::vector<int32_t>{24, 23, 20, 18, 17, 16, 15, 14, 5, 4, 3, 2, 1, 0}));
}

TEST_F(Keyboard, TabOntoTheListSelectsAVisibleRow)
{
    for (int i = 0; i < 5; ++i) {
        addRegionTarget(L"Region");
    }
    state->view.targetScroll = 2;
    state->view.selectedTarget = state->targets[0].get(); // scrolled out of view
    state->view.focusedItem = NavSettings;
    onKeyDown(*state, VK_TAB);
    EXPECT_EQ(state->view.focusedItem, TargetRow);
    EXPECT_EQ(state->view.selectedTarget, state->targets[2].get());
}

TEST_F(Keyboard, SidebarArrowsMoveTheFocusAndEnterRunsTheEntry)
{
    keys(*state, {VK_UP});
    EXPECT_EQ(state->view.focusedItem, NavSettings);
    EXPECT_EQ(state->view.page, TargetsPage);
    keys(*state, {VK_DOWN});
    EXPECT_EQ(state->view.focusedItem, NavTargets);
    keys(*state, {VK_UP, VK_LEFT});
    EXPECT_EQ(state->view.focusedItem, NavSettings);
    keys(*state, {VK_RETURN});
    EXPECT_EQ(state->view.page, SettingsPage);
    EXPECT_TRUE(state->view.keyboardCues);
}

TEST_F(Keyboard, SliderKeysStopAtTheBounds)
{
    state->view.page = EffectsPage;
    struct Case {
        int32_t slider;
        WPARAM key;
        int32_t dimLevel, tintAmount;
    };
    const Case cases[] = {
        {DimmingSlider, VK_END, 90, 0},  {DimmingSlider, VK_RIGHT, 90, 0}, {DimmingSlider, VK_UP, 90, 0},
        {DimmingSlider, VK_HOME, 0, 0},  {DimmingSlider, VK_LEFT, 0, 0},   {DimmingSlider, VK_DOWN, 0, 0},
        {DimmingSlider, VK_RIGHT, 1, 0}, {TintSlider, VK_END, 1, 100},     {TintSlider, VK_RIGHT, 1, 100},
        {TintSlider, VK_DOWN, 1, 99},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.slider << " key " << c.key);
        state->view.focusedItem = c.slider;
        onKeyDown(*state, c.key);
        EXPECT_EQ(state->effects.dimLevel, c.dimLevel);
        EXPECT_EQ(state->effects.tintAmount, c.tintAmount);
        EXPECT_EQ(state->view.focusedItem, c.slider);
    }
}

TEST_F(Keyboard, PresetArrowsWrapAndTheColourFollows)
{
    state->view.page = EffectsPage;
    state->view.focusedItem = TintAmber;
    keys(*state, {VK_LEFT});
    EXPECT_EQ(state->view.focusedItem, TintBlue);
    EXPECT_EQ(state->effects.tintColor, 0x00FF8F4Cu);
    keys(*state, {VK_DOWN});
    EXPECT_EQ(state->view.focusedItem, TintAmber);
    EXPECT_EQ(state->effects.tintColor, 0x0040BFFFu);
}

TEST_F(Keyboard, TargetsListKeysMoveSelectAndDelete)
{
    for (const wchar_t* name : {L"A", L"B", L"C", L"D", L"E"}) {
        addRegionTarget(name).enabled = false;
    }
    state->view.focusedItem = TargetRow;
    keys(*state, {VK_DOWN}); // no selection: the first visible row
    EXPECT_EQ(state->view.selectedTarget, state->targets[0].get());
    keys(*state, {VK_DOWN, VK_DOWN, VK_DOWN});
    EXPECT_EQ(state->view.selectedTarget, state->targets[3].get());
    EXPECT_EQ(state->view.targetScroll, 1); // three rows show
    keys(*state, {VK_DELETE});
    std::wstring names;
    for (const auto& target : state->targets) {
        names += target->name;
    }
    EXPECT_EQ(names, L"ABCE");
    EXPECT_EQ(state->view.selectedTarget, state->targets[3].get()); // E took D's place
}

TEST_F(Keyboard, DeleteSelectsTheRowTakingTheRemovedRowsPlace)
{
    const std::vector<const wchar_t*> five{L"A", L"B", L"C", L"D", L"E"};
    struct Case {
        const char* what;
        std::vector<const wchar_t*> names;
        int32_t position;        // of the row deleted
        const wchar_t* selected; // afterwards, or null
        int32_t focus;
    };
    const Case cases[] = {
        {"first row", five, 0, L"B", TargetRow},
        {"middle row", five, 2, L"D", TargetRow},
        {"last row", five, 4, L"D", TargetRow},
        {"only row", {L"A"}, 0, nullptr, AddWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped);
        state->mainWindow = mainWindow.handle();
        for (const wchar_t* name : c.names) {
            addRegionTarget(name).enabled = false;
        }
        state->view.focusedItem = TargetRow;
        for (int32_t down = 0; down <= c.position; ++down) {
            keys(*state, {VK_DOWN}); // the first Down selects the first row
        }
        ASSERT_EQ(state->view.selectedTarget, state->targets[static_cast<size_t>(c.position)].get());
        keys(*state, {VK_DELETE});
        EXPECT_EQ(state->view.focusedItem, c.focus);
        if (!c.selected) {
            EXPECT_EQ(state->view.selectedTarget, nullptr);
            continue;
        }
        ASSERT_NE(state->view.selectedTarget, nullptr);
        EXPECT_EQ(state->view.selectedTarget->name, c.selected);
        const int32_t shown = visibleIndexOf(*state, state->view.selectedTarget) - state->view.targetScroll;
        EXPECT_TRUE(shown >= 0 && shown < visibleTargetRows(*state)) << "row " << shown << " of the view";
        // Space acts on the row that now shows the focus, and on no other.
        keys(*state, {VK_SPACE});
        for (const auto& target : state->targets) {
            EXPECT_EQ(target->enabled, target.get() == state->view.selectedTarget) << target->name;
        }
    }
}

TEST_F(Keyboard, DeleteWithoutTargetsDoesNothing)
{
    addRegionTarget(L"Region").removed = true;
    state->view.focusedItem = TargetRow;
    state->view.selectedTarget = state->targets[0].get();
    keys(*state, {VK_DELETE});
    EXPECT_EQ(state->view.focusedItem, TargetRow);
    EXPECT_EQ(state->view.selectedTarget, state->targets[0].get());
}

TEST_F(Keyboard, WindowListKeysSelectAndEnterAdds)
{
    const HelperWindow application;
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates = {{mainWindow.handle(), L"Not a target"}, {application.window(), L"Helper"}};
    state->view.focusedItem = WindowList;
    keys(*state, {VK_UP}); // nothing selected: the last entry
    EXPECT_EQ(state->view.selectedCandidate, 1);
    keys(*state, {VK_UP, VK_UP});
    EXPECT_EQ(state->view.selectedCandidate, 0);
    keys(*state, {VK_DOWN, VK_RETURN});
    ASSERT_EQ(state->targets.size(), 1u);
    EXPECT_EQ(state->targets[0]->window, application.window());
    EXPECT_EQ(state->view.page, TargetsPage);
}

TEST_F(Keyboard, EscapeLeavesTheAddPages)
{
    state->view.page = AddRegionPage;
    state->view.focusedItem = StartPicker;
    keys(*state, {VK_ESCAPE});
    EXPECT_EQ(state->view.page, TargetsPage);
    EXPECT_EQ(state->view.focusedItem, NavTargets);
}

using Sidebar = DesktopFixture;

constexpr uint64_t t0 = 100000;

// Fully expanded with the pointer over the sidebar.
void expand(DesktopState& state)
{
    updateSidebarHover(state, true, noCommand, t0);
    stepSidebarAnimation(state, t0 + sidebarAnimationMs);
}

TEST_F(Sidebar, ExpandsOver180MillisecondsWithSmoothstep)
{
    updateSidebarHover(*state, true, noCommand, t0);
    EXPECT_EQ(state->view.sidebarWidthTo, 172.0f);
    EXPECT_EQ(state->view.sidebarWidth, 50.0f);
    EXPECT_TRUE(state->view.animationTimerActive);
    stepSidebarAnimation(*state, t0 + 45); // p = 1/4: 5/32 of the way
    EXPECT_FLOAT_EQ(state->view.sidebarWidth, 50.0f + 122.0f * 5 / 32);
    stepSidebarAnimation(*state, t0 + 90);
    EXPECT_FLOAT_EQ(state->view.sidebarWidth, 111.0f);
    stepSidebarAnimation(*state, t0 + 180);
    EXPECT_EQ(state->view.sidebarWidth, 172.0f);
    EXPECT_FALSE(state->view.animationTimerActive); // nothing left to do
}

TEST_F(Sidebar, AReturnWithin400MillisecondsKeepsItOpen)
{
    expand(*state);
    updateSidebarHover(*state, false, noCommand, t0 + 1000);
    EXPECT_EQ(state->view.collapseDeadline, t0 + 1400);
    stepSidebarAnimation(*state, t0 + 1399);
    EXPECT_EQ(state->view.sidebarWidthTo, 172.0f);
    updateSidebarHover(*state, true, noCommand, t0 + 1399);
    EXPECT_EQ(state->view.collapseDeadline, 0u);
    stepSidebarAnimation(*state, t0 + 3000);
    EXPECT_EQ(state->view.sidebarWidth, 172.0f);
}

TEST_F(Sidebar, CollapsesAfter400PlusAnother180Milliseconds)
{
    expand(*state);
    updateSidebarHover(*state, false, noCommand, t0 + 1000);
    stepSidebarAnimation(*state, t0 + 1400);
    EXPECT_EQ(state->view.sidebarWidthTo, 50.0f);
    EXPECT_EQ(state->view.sidebarWidth, 172.0f);
    stepSidebarAnimation(*state, t0 + 1490);
    EXPECT_FLOAT_EQ(state->view.sidebarWidth, 111.0f);
    stepSidebarAnimation(*state, t0 + 1580);
    EXPECT_EQ(state->view.sidebarWidth, 50.0f);
    EXPECT_FALSE(state->view.animationTimerActive);
}

TEST_F(Sidebar, APressOnAnEntryKeepsItOpenUntilTheRelease)
{
    expand(*state);
    state->view.pressedItem = NavEffects;
    updateSidebarHover(*state, false, noCommand, t0 + 1000);
    stepSidebarAnimation(*state, t0 + 5000);
    EXPECT_EQ(state->view.sidebarWidth, 172.0f);
    EXPECT_EQ(state->view.collapseDeadline, 0u);
    state->view.pressedItem = noCommand;
    stepSidebarAnimation(*state, t0 + 5000);
    EXPECT_EQ(state->view.collapseDeadline, t0 + 5400);
}

TEST_F(Sidebar, TabIntoTheContentCollapsesAtOnce)
{
    updateSidebarHover(*state, true, noCommand, GetTickCount64());
    state->view.focusedItem = NavSettings;
    onKeyDown(*state, VK_TAB);
    EXPECT_EQ(state->view.focusedItem, AddWindow);
    EXPECT_EQ(state->view.sidebarWidthTo, 50.0f);
    EXPECT_EQ(state->view.collapseDeadline, 0u);
    EXPECT_FALSE(state->view.pointerOverNavigation);
}

TEST_F(Sidebar, HintShowsAfter700MillisecondsAndRestartsOnAnotherEntry)
{
    expand(*state);
    updateSidebarHover(*state, true, NavAddRegion, t0 + 1000);
    EXPECT_EQ(state->view.hintItem, NavAddRegion);
    stepSidebarAnimation(*state, t0 + 1699);
    EXPECT_FALSE(state->view.hintVisible);
    EXPECT_TRUE(state->view.animationTimerActive);
    stepSidebarAnimation(*state, t0 + 1700);
    EXPECT_TRUE(state->view.hintVisible);
    EXPECT_FALSE(state->view.animationTimerActive);
    updateSidebarHover(*state, true, NavEffects, t0 + 1800);
    EXPECT_EQ(state->view.hintItem, NavEffects);
    EXPECT_FALSE(state->view.hintVisible);
    EXPECT_EQ(state->view.hintDeadline, t0 + 2500);
}

TEST_F(Sidebar, PinnedStaysOpenWithoutHint)
{
    state->view.sidebarPinned = true;
    updateSidebarHover(*state, false, NavEffects, t0);
    stepSidebarAnimation(*state, t0 + 5000);
    EXPECT_EQ(state->view.sidebarWidth, 172.0f);
    EXPECT_EQ(state->view.hintItem, noCommand);
}

using Pointer = MainWindowFixture;

TEST_F(Pointer, SliderFollowsThePressAndTheDragAndClamps)
{
    state->view.page = EffectsPage;
    // The dimming track's knob stops are x 82 and 620, so 351 is its middle.
    press(351, 127);
    EXPECT_EQ(state->effects.dimLevel, 45);
    moveTo(2000, 127);
    EXPECT_EQ(state->effects.dimLevel, 90);
    moveTo(-50, 127);
    EXPECT_EQ(state->effects.dimLevel, 0);
    release(620, 127);
    EXPECT_EQ(state->effects.dimLevel, 90);
    EXPECT_EQ(state->view.pressedItem, noCommand);
}

TEST_F(Pointer, PressOnAnUnavailableItemChangesNothing)
{
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->view.focusedItem = StartPicker;
    state->view.keyboardCues = true;
    press(617, 69); // "Add selected" with nothing selected
    EXPECT_EQ(state->view.focusedItem, StartPicker);
    EXPECT_TRUE(state->view.keyboardCues);
    EXPECT_EQ(GetCapture(), nullptr);
}

TEST_F(Pointer, ClickOnAListEntrySelectsItADoubleClickAddsIt)
{
    const HelperWindow application;
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates = {{application.window(), L"Helper"}};
    click(200, 117);
    EXPECT_EQ(state->view.selectedCandidate, 0);
    EXPECT_EQ(state->view.focusedItem, WindowList);
    EXPECT_TRUE(state->targets.empty());
    send(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(200, 117));
    send(WM_LBUTTONUP, 0, MAKELPARAM(200, 117));
    ASSERT_EQ(state->targets.size(), 1u);
    EXPECT_EQ(state->targets[0]->window, application.window());
}

} // namespace
} // namespace orvalin::testing
