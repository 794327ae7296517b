// The main window's message table as behaviour: the real window, messages sent to it.

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/pickers.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/desktop/window_text.h"
#include "tests/support/helper_window.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <atomic>
#include <optional>
#include <thread>

namespace orvalin::testing {
namespace {

using MainWindow = MainWindowFixture;

// Points of the default layout, in client pixels at 96 DPI.
constexpr POINT targetsEntry{25, 31};
constexpr POINT effectsEntry{25, 163};
constexpr POINT settingsEntry{25, 397};
constexpr POINT addWindowButton{136, 335};
constexpr POINT addRegionButton{273, 335};
constexpr POINT firstRowSwitch{602, 114};
constexpr POINT firstRowRemove{657, 114};
constexpr POINT listPoint{400, 200};
constexpr POINT addSelectedButton{617, 69};

// The system's wheel setting for the length of a test.
class WheelLines {
public:
    explicit WheelLines(UINT lines)
    {
        SystemParametersInfoW(SPI_GETWHEELSCROLLLINES, 0, &saved_, 0);
        SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, lines, nullptr, 0);
    }
    ~WheelLines() { SystemParametersInfoW(SPI_SETWHEELSCROLLLINES, saved_, nullptr, 0); }
    WheelLines(const WheelLines&) = delete;
    WheelLines& operator=(const WheelLines&) = delete;

private:
    UINT saved_ = 3;
};

TEST_F(MainWindow, PressAndReleaseOnTheSameItemRunItOnDifferentItemsNothing)
{
    struct Case {
        const char* what;
        POINT press, release;
        Page page;
    };
    const Case cases[] = {
        {"sidebar entry", effectsEntry, effectsEntry, EffectsPage},
        {"from one entry to another", effectsEntry, settingsEntry, TargetsPage},
        {"button", addWindowButton, addWindowButton, AddWindowPage},
        {"from one button to another", addWindowButton, addRegionButton, TargetsPage},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        navigate(*state, TargetsPage, NavTargets);
        press(c.press.x, c.press.y);
        EXPECT_EQ(GetCapture(), window);
        release(c.release.x, c.release.y);
        EXPECT_EQ(state->view.page, c.page);
        EXPECT_EQ(GetCapture(), nullptr);
        EXPECT_EQ(state->view.pressedItem, noCommand);
    }
}

TEST_F(MainWindow, TargetRowActsOnlyWhenPressAndReleaseHitTheSamePart)
{
    Target& target = addRegionTarget(L"Desktop region 1");
    press(firstRowSwitch.x, firstRowSwitch.y);
    release(firstRowRemove.x, firstRowRemove.y);
    EXPECT_TRUE(target.enabled);
    EXPECT_FALSE(target.removed);

    click(firstRowSwitch.x, firstRowSwitch.y);
    EXPECT_FALSE(target.enabled);
    EXPECT_FALSE(target.removed);

    click(firstRowRemove.x, firstRowRemove.y);
    EXPECT_TRUE(waitUntil([&] { return state->targets.empty(); })); // erased by the reconcile pass
}

class Wheel : public MainWindow {
public:
    void SetUp() override
    {
        MainWindow::SetUp();
        for (int i = 0; i < 6; ++i) {
            addRegionTarget(L"Region").enabled = false; // three rows show, so the list scrolls by 3
        }
    }

    void turn(int delta, POINT at = listPoint) const
    {
        ClientToScreen(window, &at);
        send(WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(static_cast<SHORT>(delta))), MAKELPARAM(at.x, at.y));
    }
};

TEST_F(Wheel, FractionsOfANotchAddUpAndAReversalCancelsThem)
{
    const WheelLines oneLine(1);
    turn(-30);
    turn(-30);
    turn(-30);
    EXPECT_EQ(state->view.targetScroll, 0);
    turn(-30);
    EXPECT_EQ(state->view.targetScroll, 1);
    turn(-30);
    turn(-30);
    turn(30);
    turn(30);
    turn(-30);
    turn(-30);
    turn(-30);
    EXPECT_EQ(state->view.targetScroll, 1);
    turn(90);
    turn(120); // away from the user: toward the top
    EXPECT_EQ(state->view.targetScroll, 0);
}

TEST_F(Wheel, PageScrollingMovesByTheVisibleRows)
{
    const WheelLines pageScrolling(WHEEL_PAGESCROLL);
    turn(-120);
    EXPECT_EQ(state->view.targetScroll, 3);
}

// At 455 DIPs three target rows fit, while the list area of the other pages is taller.
TEST_F(Wheel, ScrollOutlastsAVisitToAnotherPage)
{
    RECT frame{0, 0, 700, 455};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, 96);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    const WheelLines pageScrolling(WHEEL_PAGESCROLL);
    turn(-120);
    ASSERT_EQ(state->view.targetScroll, 3);
    const POINT settingsEntryHere{25, 455 - 33}; // the entry keeps to the bottom
    for (const POINT entry : {effectsEntry, settingsEntryHere}) {
        click(entry.x, entry.y);
        ASSERT_NE(state->view.page, TargetsPage);
        reconcileTargets(*state); // the 100 ms pass
        click(targetsEntry.x, targetsEntry.y);
        ASSERT_EQ(state->view.page, TargetsPage);
        EXPECT_EQ(state->view.targetScroll, 3);
    }
}

TEST_F(Wheel, ScrollsNothingOverTheSidebarOrOnAPageWithoutAList)
{
    const WheelLines oneLine(1);
    turn(-120, {25, 300});
    EXPECT_EQ(state->view.targetScroll, 0);
    state->view.page = EffectsPage;
    turn(-120);
    EXPECT_EQ(state->view.targetScroll, 0);
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates.assign(20, WindowCandidate{nullptr, L"Window"});
    turn(-120);
    EXPECT_EQ(state->view.candidateScroll, 1);
}

TEST_F(MainWindow, AFailedClickIsReportedAndTheWindowKeepsWorking)
{
    // "Add selected" with a selection that points past the list makes the command throw.
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates.clear();
    state->view.selectedCandidate = 0;
    click(addSelectedButton.x, addSelectedButton.y);
    EXPECT_EQ(state->statusText, L"Orvalin could not complete the operation.");
    EXPECT_TRUE(showsLabel(draw(), state->drawing.d2dFactory.Get(), L"Orvalin could not complete the operation.",
                           state->drawing.captionFormat.Get(), {74, 401, 676, 425}, 0xC0C4D0, {}, {74, 401, 676, 425}));
    click(effectsEntry.x, effectsEntry.y);
    EXPECT_EQ(state->view.page, EffectsPage);
}

TEST_F(MainWindow, TallerWindowReducesTheScrollAndMinimisingKeepsIt)
{
    for (int i = 0; i < 6; ++i) {
        addRegionTarget(L"Region").enabled = false;
    }
    state->view.targetScroll = 3;
    ShowWindow(window, SW_MINIMIZE);
    ShowWindow(window, SW_RESTORE);
    EXPECT_EQ(state->view.targetScroll, 3);
    RECT frame{0, 0, 700, 560}; // five rows fit
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, 96);
    SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_EQ(state->view.targetScroll, 1);
}

TEST_F(MainWindow, DpiChangeTakesTheSuggestedRectangleAndKeepsTheSelectionInView)
{
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates.assign(20, WindowCandidate{nullptr, L"Window"});
    state->view.selectedCandidate = 15;
    RECT suggested{200, 150, 950, 650};
    send(WM_DPICHANGED, MAKEWPARAM(96, 96), reinterpret_cast<LPARAM>(&suggested));
    RECT placed{};
    GetWindowRect(window, &placed);
    EXPECT_TRUE(EqualRect(&placed, &suggested));
    EXPECT_LE(state->view.candidateScroll, 15);
    EXPECT_GT(state->view.candidateScroll + visibleCandidateRows(*state), 15);
}

// An unsound suggestion keeps the window's place; its client area keeps its size in DIPs.
TEST_F(MainWindow, DpiChangeWithAnUnsoundRectangleKeepsThePlaceAtTheNewDpisSize)
{
    const RECT before = windowRect(window);
    const struct {
        const char* name;
        std::optional<RECT> suggested;
        UINT dpi;
    } cases[] = {
        {"none", std::nullopt, 144},
        {"inverted", RECT{800, 600, 100, 100}, 96},
        {"empty", RECT{300, 300, 300, 300}, 144},
        {"larger than the virtual screen", RECT{-100000, -100000, 100000, 100000}, 96},
        {"on no monitor", RECT{32767, -32768, 33467, -32298}, 144},
    };
    for (const auto& change : cases) {
        SCOPED_TRACE(change.name);
        send(WM_DPICHANGED, MAKEWPARAM(change.dpi, change.dpi),
             change.suggested ? reinterpret_cast<LPARAM>(&*change.suggested) : 0);
        const RECT placed = windowRect(window);
        EXPECT_EQ(placed.left, before.left);
        EXPECT_EQ(placed.top, before.top);
        RECT client{};
        GetClientRect(window, &client);
        EXPECT_EQ(client.right, MulDiv(defaultClient.cx, static_cast<int>(change.dpi), 96));
        EXPECT_EQ(client.bottom, MulDiv(defaultClient.cy, static_cast<int>(change.dpi), 96));
    }
}

// What the fake workers did.
std::atomic<int> workersStopped{0};
UniqueHandle releaseWorkers;

void stopWhenReleased(const Target&, HANDLE stopEvent, HANDLE, HANDLE, EffectSettings&, HWND)
{
    WaitForSingleObject(stopEvent, INFINITE);
    ++workersStopped;
    WaitForSingleObject(releaseWorkers.get(), INFINITE);
}

class Closing : public MainWindowFixture {
public:
    Closing() : MainWindowFixture(stopWhenReleased)
    {
        workersStopped = 0;
        releaseWorkers.reset(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    }
    ~Closing() override { SetEvent(releaseWorkers.get()); }
};

TEST_F(Closing, WindowStaysUntilTheLastWorkerHasStopped)
{
    addRegionTarget(L"Desktop region 1");
    addRegionTarget(L"Desktop region 2", {60, 10, 90, 50});
    reconcileTargets(*state);
    send(WM_CLOSE);
    EXPECT_TRUE(state->closing);
    EXPECT_EQ(state->statusText, L"Closing Orvalin\u2026");
    EXPECT_TRUE(showsLabel(draw(), state->drawing.d2dFactory.Get(), L"Closing Orvalin\u2026", state->drawing.captionFormat.Get(),
                           {74, 401, 676, 425}, 0xC0C4D0, {}, {74, 401, 676, 425}));
    ASSERT_TRUE(waitUntil([] { return workersStopped == 2; }));

    // Still there after further reconcile passes, and deaf to the picker meanwhile.
    reconcileTargets(*state);
    reconcileTargets(*state);
    EXPECT_TRUE(IsWindow(window));
    RECT region{100, 100, 300, 200};
    sendPickerMessage(*state, window, RegionPickedMessage, 0, reinterpret_cast<LPARAM>(&region));
    EXPECT_EQ(state->targets.size(), 2u);

    SetEvent(releaseWorkers.get());
    EXPECT_TRUE(waitUntil([&] { return !IsWindow(window); }));
}

// Windows sends WM_DESTROY to a window whose WM_CREATE refused before CreateWindowExW
// returns; this procedure sends it there itself.
LRESULT CALLBACK destroyedWhenRefused(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const LRESULT result = mainWindowProcedure(window, message, wParam, lParam);
    if (message == WM_CREATE && result == -1) {
        mainWindowProcedure(window, WM_DESTROY, 0, 0);
    }
    return result;
}

bool takeQuitMessage()
{
    MSG message;
    return PeekMessageW(&message, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE) != FALSE;
}

// A quit message would end start-up's error box the moment it opens.
TEST(MainWindowCreation, OnlyAWindowWhoseCreationCompletedPostsTheQuitMessage)
{
    constexpr wchar_t className[] = L"OrvalinDesktopCreationProbe";
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = destroyedWhenRefused;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = className;
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    takeQuitMessage();
    struct Case {
        const char* name;
        int32_t selectedCandidate; // with no candidates listed, a selection makes WM_CREATE fail
        bool created;
    };
    const Case cases[] = {
        {"created, then destroyed", -1, true},
        {"creation refused", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        DesktopState state(GetModuleHandleW(nullptr), runUntilStopped);
        state.view.selectedCandidate = c.selectedCandidate;
        const HWND window = CreateWindowExW(0, className, L"", WS_OVERLAPPEDWINDOW, 100, 100, 400, 300, nullptr,
                                            nullptr, GetModuleHandleW(nullptr), &state);
        EXPECT_EQ(window != nullptr, c.created);
        if (window) {
            DestroyWindow(window);
        }
        EXPECT_EQ(takeQuitMessage(), c.created);
    }
    UnregisterClassW(className, GetModuleHandleW(nullptr));
}

TEST_F(MainWindow, AcceptsPicksFromItsOwnPicker)
{
    sendPickerMessage(*state, window, WindowPickedMessage, 0, 0);
    EXPECT_EQ(state->statusText, L"Click an application title bar or choose from the list.");
    sendPickerMessage(*state, window, PickerClosedMessage, 0, 0);
    EXPECT_EQ(state->statusText, L"");
    RECT region{100, 100, 300, 200};
    sendPickerMessage(*state, window, RegionPickedMessage, 0, reinterpret_cast<LPARAM>(&region));
    ASSERT_EQ(state->targets.size(), 1u);
    EXPECT_EQ(state->targets[0]->name, L"Desktop region 1");
    EXPECT_TRUE(EqualRect(&state->targets[0]->region, &region));

    const HelperWindow application;
    sendPickerMessage(*state, window, WindowPickedMessage, reinterpret_cast<WPARAM>(application.window()), 0);
    ASSERT_EQ(state->targets.size(), 2u);
    EXPECT_EQ(state->targets[1]->window, application.window());
}

TEST_F(MainWindow, IgnoresPicksThatDoNotComeFromItsOwnPicker)
{
    const HelperWindow application;
    // Another thread sends a pointer that means nothing here, and a window.
    std::atomic<bool> sent{false};
    std::thread sender([&] {
        SendMessageW(window, RegionPickedMessage, 0, 0x10);
        SendMessageW(window, WindowPickedMessage, reinterpret_cast<WPARAM>(application.window()), 0);
        sent = true;
    });
    EXPECT_TRUE(waitUntil([&] { return sent.load(); })); // this thread answers the sends meanwhile
    sender.join();
    // Posted messages, even with a valid rectangle.
    RECT region{100, 100, 300, 200};
    PostMessageW(window, RegionPickedMessage, 0, reinterpret_cast<LPARAM>(&region));
    PostMessageW(window, WindowPickedMessage, reinterpret_cast<WPARAM>(application.window()), 0);
    PostMessageW(window, WM_NULL, 0, 0);
    MSG message;
    while (PeekMessageW(&message, window, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    EXPECT_TRUE(state->targets.empty());
    EXPECT_TRUE(state->statusText.empty());
}

} // namespace
} // namespace orvalin::testing
