#include "desktop/commands.h"

#include "desktop/control.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/picker_fixture.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <set>
#include <thread>

namespace orvalin::testing {
namespace {

using Commands = DesktopFixture;

std::set<int32_t> availableCommands(const DesktopState& state)
{
    std::set<int32_t> available;
    for (int32_t id = -1; id <= commandCount; ++id) {
        if (isCommandAvailable(state, id)) {
            available.insert(id);
        }
    }
    return available;
}

TEST_F(Commands, AvailabilityFollowsThePageAndItsState)
{
    const std::set<int32_t> navigation{0, 1, 2, 3, 4, 5};
    auto with = [&](std::set<int32_t> ids) {
        ids.insert(navigation.begin(), navigation.end());
        return ids;
    };
    struct Case {
        const char* what;
        Page page;
        bool listMode;
        int32_t selectedCandidate;
        int targets;        // listed
        int removedTargets; // removed, not yet erased
        bool closing;
        std::set<int32_t> expected;
    };
    const Case cases[] = {
        {"Targets, empty", TargetsPage, false, -1, 0, 0, false, with({7, 8, 9})},
        {"Targets, one target", TargetsPage, false, -1, 1, 0, false, with({6, 7, 8, 9})},
        {"Targets, only removed ones", TargetsPage, false, -1, 0, 2, false, with({7, 8, 9})},
        {"Add window", AddWindowPage, false, -1, 1, 0, false, with({10, 11, 12})},
        {"Add window list, nothing selected", AddWindowPage, true, -1, 0, 0, false, with({10, 12, 13})},
        {"Add window list, a selection", AddWindowPage, true, 0, 0, 0, false, with({7, 10, 12, 13})},
        {"Add region", AddRegionPage, false, -1, 1, 0, false, with({10, 12})},
        {"Effects", EffectsPage, false, -1, 1, 0, false,
         with({14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24})},
        {"Settings", SettingsPage, false, -1, 1, 0, false, with({25})},
        {"closing", TargetsPage, false, -1, 1, 0, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped);
        state->view.page = c.page;
        state->view.listMode = c.listMode;
        state->view.selectedCandidate = c.selectedCandidate;
        state->candidates.push_back({mainWindow.handle(), L"Window"});
        state->closing = c.closing;
        for (int i = 0; i < c.targets + c.removedTargets; ++i) {
            addRegionTarget(L"Region").removed = i >= c.targets;
        }
        EXPECT_EQ(availableCommands(*state), c.expected);
    }
}

TEST_F(Commands, NothingRunsWhileClosing)
{
    state->closing = true;
    executeCommand(*state, NavEffects);
    EXPECT_EQ(state->view.page, TargetsPage);
}

TEST_F(Commands, NavigationResetsTheViewOfThePage)
{
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->view.wheelRemainder = 60;
    state->view.hoveredItem = AddWindow;
    state->statusText = L"Old news";
    executeCommand(*state, NavEffects);
    EXPECT_EQ(state->view.page, EffectsPage);
    EXPECT_EQ(state->view.focusedItem, NavEffects);
    EXPECT_FALSE(state->view.listMode);
    EXPECT_EQ(state->view.wheelRemainder, 0);
    EXPECT_EQ(state->view.hoveredItem, noCommand);
    EXPECT_TRUE(state->statusText.empty());

    executeCommand(*state, NavOverlay);
    EXPECT_EQ(state->view.page, EffectsPage) << "the overlay entry is a switch, not a page";
    EXPECT_FALSE(state->overlayOn);
}

TEST_F(Commands, TargetRowWithoutSelectionTogglesTheFirstVisibleRow)
{
    state->overlayOn = false;
    for (const wchar_t* name : {L"One", L"Two", L"Three", L"Four"}) {
        addRegionTarget(name);
    }
    state->view.targetScroll = 2;
    executeCommand(*state, TargetRow);
    Target& third = *state->targets[2];
    EXPECT_EQ(state->view.selectedTarget, &third);
    EXPECT_FALSE(third.enabled);
    EXPECT_TRUE(state->targets[0]->enabled);
}

// A worker's wake event, to see whether the effects were published.
class Publishing : public Commands {
protected:
    Publishing()
    {
        state->view.page = EffectsPage;
        Target& target = addRegionTarget(L"Region");
        target.wakeEvent.reset(CreateEventW(nullptr, FALSE, FALSE, nullptr));
        wake = target.wakeEvent.get();
    }
    bool published() const { return WaitForSingleObject(wake, 0) == WAIT_OBJECT_0; }
    HANDLE wake = nullptr;
};

TEST_F(Publishing, SlidersClampAndPublishOnlyChanges)
{
    setEffectValue(*state, DimmingSlider, 95);
    EXPECT_EQ(state->effects.dimLevel, 90);
    EXPECT_TRUE(published());
    EXPECT_EQ(takeEffectSnapshot(state->sharedEffects).dimLevel, 90);
    setEffectValue(*state, DimmingSlider, 95);
    EXPECT_FALSE(published());

    state->effects.tintAmount = 40;
    setEffectValue(*state, TintSlider, -3);
    EXPECT_EQ(state->effects.tintAmount, 0);
    EXPECT_TRUE(published());
    setEffectValue(*state, TintSlider, 130);
    EXPECT_EQ(state->effects.tintAmount, 100);
}

TEST_F(Publishing, ChoosingTheCurrentPresetStillPublishes)
{
    ASSERT_EQ(state->effects.tintColor, 0x0040BFFFu);
    executeCommand(*state, TintAmber);
    EXPECT_TRUE(published());
    executeCommand(*state, TintBlue);
    EXPECT_EQ(state->effects.tintColor, 0x00FF8F4Cu);
}

TEST_F(Publishing, SwitchesAndResetChangeTheEffects)
{
    state->customColors[3] = 0x00123456;
    executeCommand(*state, InversionToggle);
    executeCommand(*state, DimmingToggle);
    executeCommand(*state, TintToggle);
    EXPECT_TRUE(state->effects.invert);
    EXPECT_FALSE(state->effects.dimming);
    EXPECT_TRUE(state->effects.tint);
    EXPECT_TRUE(published());

    executeCommand(*state, ResetEffects);
    EXPECT_FALSE(state->effects.invert);
    EXPECT_TRUE(state->effects.dimming);
    EXPECT_FALSE(state->effects.tint);
    EXPECT_EQ(state->effects.dimLevel, 50);
    EXPECT_EQ(state->customColors[3], 0x00123456u) << "custom colours outlive a reset";
    EXPECT_TRUE(published());
}

// Ends the colour dialog that the main thread is about to show.
std::thread answerColorDialog(WPARAM button)
{
    return std::thread([button] {
        waitUntil([&] {
            const HWND dialog = FindWindowW(L"#32770", nullptr);
            DWORD owner = 0;
            GetWindowThreadProcessId(dialog, &owner);
            return dialog && owner == GetCurrentProcessId() && PostMessageW(dialog, WM_COMMAND, button, 0);
        });
    });
}

TEST_F(Publishing, CancelledColorDialogChangesNothing)
{
    const EffectValues before = state->effects;
    std::thread answer = answerColorDialog(IDCANCEL);
    executeCommand(*state, TintCustom);
    answer.join();
    EXPECT_EQ(state->effects.tintColor, before.tintColor);
    EXPECT_FALSE(published());
    EXPECT_TRUE(state->statusText.empty());
}

TEST_F(Publishing, AcceptedColorDialogPublishesItsColor)
{
    state->effects.tintColor = 0x00336699;
    std::thread answer = answerColorDialog(IDOK);
    executeCommand(*state, TintCustom);
    answer.join();
    EXPECT_EQ(state->effects.tintColor, 0x00336699u);
    EXPECT_TRUE(published());
}

TEST_F(Commands, StatusIsOneLine)
{
    setStatus(*state, L"first\r\nsecond\nthird");
    EXPECT_EQ(state->statusText, L"first  second third");
}

TEST_F(Commands, AddingAWindowThatClosedRefreshesTheList)
{
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    const HWND gone = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr);
    DestroyWindow(gone);
    state->candidates.push_back({gone, L"Gone"});
    state->view.selectedCandidate = 0;
    executeCommand(*state, AddWindow);
    EXPECT_EQ(state->statusText, L"That window closed. Choose another window.");
    EXPECT_EQ(state->view.selectedCandidate, -1);
    EXPECT_TRUE(state->targets.empty());
}

TEST_F(Commands, PickingFromTheListLeavesListModeForTheTitleBarPicker)
{
    const StandInsInstalled standIns; // the picker is excluded from capture
    registerPickerClasses();
    state->view.page = AddWindowPage;
    executeCommand(*state, ChooseFromList);
    EXPECT_TRUE(state->view.listMode);
    EXPECT_EQ(state->view.focusedItem, WindowList);
    executeCommand(*state, StartPicker);
    EXPECT_FALSE(state->view.listMode);
    EXPECT_EQ(state->view.page, AddWindowPage);
    EXPECT_EQ(state->view.focusedItem, StartPicker);
    ASSERT_NE(state->picker.window, nullptr);
    EXPECT_TRUE(state->picker.picksWindow);
    EXPECT_EQ(state->statusText, L"Click an application title bar. Press Esc to cancel.");
    SendMessageW(state->picker.window, WM_CLOSE, 0, 0);
    EXPECT_EQ(state->picker.window, nullptr);
}

} // namespace
} // namespace orvalin::testing
