// What a user does every day with targets on the desk, ending where a user looks: the
// display stacks every window as the window manager's z-order has them, and every
// visible target reads dimmed on the screen. Also run in the 144 DPI prefix.

#include "desktop/layout.h"
#include "desktop/state.h"
#include "devhost/bands.h"
#include "tests/support/display_stacking.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <vector>

namespace orvalin {
namespace {

using testing::HelperWindow;
using testing::waitUntil;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr wchar_t pickerClass[] = L"OrvalinRegionPicker";
constexpr wchar_t previewClass[] = L"OrvalinWindowPreview";

// On the second monitor, (1920,0)-(3200,1024), away from the main window.
constexpr RECT leftWindow{1940, 100, 2560, 580};
constexpr RECT overlappingWindow{2300, 300, 2920, 780};
constexpr RECT regionOnSecondMonitor{2700, 650, 3150, 1000};
constexpr std::initializer_list<POINT> leftPoints{{0, 0}, {17, 41}, {300, 200}};

struct Shown {
    const HelperWindow& helper;
    std::vector<POINT> points; // client points no other window covers
};

void click(POINT screen)
{
    ASSERT_TRUE(testing::movePointer(screen));
    testing::pressLeftButton();
    testing::releaseLeftButton();
}

void clickClient(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    click(client);
}

bool holdsCapture(DWORD thread)
{
    GUITHREADINFO info{};
    info.cbSize = sizeof(info);
    return GetGUIThreadInfo(thread, &info) && info.hwndCapture;
}

// Pressed at the point until the window there holds the pointer: input goes to the
// window under the pointer until then, so a busy program would miss the release. Under
// Wine a press sent while a program is still busy with an earlier click can arrive at
// that click's place; it is let go and made again.
void pressHeld(POINT at)
{
    const DWORD thread = GetWindowThreadProcessId(WindowFromPoint(at), nullptr);
    for (int attempt = 0; attempt < 3; ++attempt) {
        ASSERT_TRUE(testing::movePointer(at));
        testing::pressLeftButton();
        if (waitUntil([&] { return holdsCapture(thread); }, 5000)) {
            return;
        }
        testing::releaseLeftButton();
    }
    FAIL() << "no press at " << at.x << "," << at.y << " was held";
}

// A user's drag, in steps, from one screen point to another.
void drag(POINT from, POINT to)
{
    ASSERT_NO_FATAL_FAILURE(pressHeld(from));
    constexpr int steps = 5;
    for (int i = 1; i <= steps; ++i) {
        ASSERT_TRUE(testing::movePointer(
            {from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}));
    }
    testing::releaseLeftButton();
}

POINT titleBarPoint(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    return {frame.right - 150, (frame.top + client.y) / 2}; // clear of the buttons
}

// Over once the window has followed the pointer all the way: its program may take the
// last moves a while after the button went up.
void dragTitleBar(const HelperWindow& helper, int dx, int dy)
{
    RECT frame{};
    GetWindowRect(helper.window(), &frame);
    const POINT from = titleBarPoint(helper.window());
    drag(from, {from.x + dx, from.y + dy});
    EXPECT_TRUE(waitUntil([&] {
        RECT now{};
        GetWindowRect(helper.window(), &now);
        return now.left == frame.left + dx && now.top == frame.top + dy && !(GetAsyncKeyState(VK_LBUTTON) & 0x8000);
    }));
}

class EverydayStacking : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(pointerParked_);
        main_ = program_.waitForWindow(desktopClass);
        ASSERT_NE(main_, nullptr);
        ASSERT_EQ(WaitForInputIdle(program_.handle(), testing::defaultWaitMs), 0u);
    }

    void TearDown() override
    {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        EXPECT_EQ(program_.waitForExit(), 0u);
    }

    HWND main() const noexcept { return main_; }

    // Clicked at a client point, it becomes the window in front and then a target.
    void addInFront(const HelperWindow& helper, POINT client = {5, 5}) const
    {
        clickClient(helper.window(), client);
        ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == helper.window(); }));
        ASSERT_TRUE(testing::pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, 'D'}, main_,
                                        [&] { return testing::showsPatternOnScreen(helper.window(), {client}, 2); }));
    }

    // A command's place on a page, as the main window lays it out.
    POINT placeOf(Page page, CommandId id) const
    {
        const UINT dpi = GetDpiForWindow(main_);
        RECT client{};
        GetClientRect(main_, &client);
        ViewState view;
        view.page = page;
        const auto toDips = [&](LONG pixels) { return static_cast<float>(pixels) * 96.0f / static_cast<float>(dpi); };
        const D2D1_RECT_F rect = computeLayout(view, {toDips(client.right), toDips(client.bottom)}).commandRects[id];
        POINT point{MulDiv(static_cast<int>((rect.left + rect.right) / 2), static_cast<int>(dpi), 96),
                    MulDiv(static_cast<int>((rect.top + rect.bottom) / 2), static_cast<int>(dpi), 96)};
        ClientToScreen(main_, &point);
        return point;
    }

    // The window manager raises the clicked main window, and the display shows it, a
    // moment after the click.
    void openPage(Page page) const
    {
        click(placeOf(page, static_cast<CommandId>(page)));
        ASSERT_TRUE(waitUntil([&] {
            return devhost::isTopOfItsBand(main_) && testing::displayStackingDifference().empty();
        }));
    }

    // Down the window list until the preview frame outlines the window.
    bool selectInList(const HelperWindow& helper) const
    {
        RECT bounds{};
        GetWindowRect(helper.window(), &bounds);
        const auto outlined = [&] {
            const HWND preview = program_.findWindow(previewClass);
            RECT frame{};
            return preview && IsWindowVisible(preview) && GetWindowRect(preview, &frame) && EqualRect(&frame, &bounds);
        };
        for (int entry = 0; entry < 20; ++entry) {
            testing::typeKey(VK_DOWN);
            if (waitUntil(outlined, 2000)) {
                return true;
            }
        }
        return false;
    }

    void addRegion(const RECT& region) const
    {
        openPage(AddRegionPage);
        click(placeOf(AddRegionPage, StartPicker));
        ASSERT_TRUE(waitUntil([&] { return program_.findWindow(pickerClass) != nullptr; }));
        drag({region.left, region.top}, {region.right, region.bottom});
        ASSERT_TRUE(waitUntil([&] { return program_.findWindow(pickerClass) == nullptr; }));
    }

    // The window manager's z-order on the display, and every target dimmed where it shows.
    void expectScreenTrue(const std::vector<Shown>& targets) const
    {
        EXPECT_TRUE(testing::displayShowsZOrder()) << testing::displayStackingDifference();
        for (const Shown& target : targets) {
            EXPECT_TRUE(waitUntil([&] {
                for (const POINT point : target.points) {
                    if (!testing::showsPatternOnScreen(target.helper.window(), {point}, 2)) {
                        return false;
                    }
                }
                return true;
            })) << "a target reads bare";
        }
    }

private:
    bool pointerParked_ = testing::movePointer({1500, 900});
    testing::ChildProcess program_{testing::siblingPath(L"orvalin-devhost.exe")};
    HWND main_ = nullptr;
};

TEST_F(EverydayStacking, ClickATarget)
{
    const HelperWindow target({.rect = leftWindow});
    addInFront(target);
    clickClient(target.window(), {200, 150});
    expectScreenTrue({{target, leftPoints}});
}

TEST_F(EverydayStacking, ClickAnotherWindowAndThenTheTarget)
{
    const HelperWindow target({.rect = leftWindow});
    addInFront(target);
    const HelperWindow other({.rect = overlappingWindow, .patternSeed = 3});
    clickClient(other.window(), {400, 300});
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == other.window(); }));
    clickClient(target.window(), {50, 50});
    expectScreenTrue({{target, leftPoints}});
}

TEST_F(EverydayStacking, CloseADialogOfTheTarget)
{
    const HelperWindow target({.rect = leftWindow});
    addInFront(target);
    const HWND dialog = target.openDialog({2600, 650});
    ASSERT_NE(dialog, nullptr);
    clickClient(dialog, {100, 100});
    ASSERT_TRUE(waitUntil([&] { return !IsWindow(dialog); }));
    expectScreenTrue({{target, leftPoints}});
}

TEST_F(EverydayStacking, TwoOverlappingTargetsClickedInTurnAndOneDragged)
{
    const HelperWindow back({.rect = leftWindow});
    addInFront(back);
    const HelperWindow front({.rect = overlappingWindow});
    addInFront(front, {400, 300});
    clickClient(back.window(), {50, 50});
    clickClient(front.window(), {400, 300});
    clickClient(back.window(), {50, 50});
    dragTitleBar(front, 50, 50);
    // The front window's points over the back window's client area show the front one.
    expectScreenTrue({{back, leftPoints}, {front, {{0, 0}, {17, 41}, {200, 150}, {400, 300}}}});
}

TEST_F(EverydayStacking, MoveAndDragATargetWithARegionTargetOn)
{
    const HelperWindow target({.rect = leftWindow});
    addInFront(target);
    addRegion(regionOnSecondMonitor);
    target.move(leftWindow.left + 20, leftWindow.top + 20);
    expectScreenTrue({{target, leftPoints}});
    dragTitleBar(target, 20, 20);
    expectScreenTrue({{target, leftPoints}});
}

TEST_F(EverydayStacking, AWindowDraggedIntoARegionTarget)
{
    addRegion(regionOnSecondMonitor);
    const HelperWindow other({.rect = RECT{1940, 560, 2340, 860}}); // dragged to inside the region and the screen
    clickClient(other.window(), {5, 5});
    dragTitleBar(other, 800, 100);
    // The region dims what lies under it, the window dragged there too.
    expectScreenTrue({{other, {{0, 0}, {17, 41}, {300, 200}}}});
}

TEST_F(EverydayStacking, ATargetBehindTheMainWindowAddedFromTheList)
{
    RECT frame{};
    GetWindowRect(main(), &frame);
    const HelperWindow behind({.rect = RECT{frame.right - 400, frame.top + 100, frame.right + 200, frame.top + 540}});
    // The new window takes the foreground and the display's focus a moment after it
    // shows; a focus event its program handles after the click would take them back.
    ASSERT_TRUE(waitUntil([&] { return testing::holdsInputFocus(behind.window()); }));
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(behind.window(), WM_NULL, 0, 0, SMTO_NORMAL, testing::defaultWaitMs, &answer));
    openPage(AddWindowPage); // the click brings the main window in front
    click(placeOf(AddWindowPage, ChooseFromList));
    ASSERT_TRUE(selectInList(behind));
    testing::typeKey(VK_RETURN);
    POINT origin{0, 0};
    ClientToScreen(behind.window(), &origin);
    const LONG firstUncovered = frame.right - origin.x + 10;
    expectScreenTrue({{behind, {{firstUncovered, 20}, {firstUncovered + 40, 200}, {firstUncovered + 80, 400}}}});
    // Where the main window covers it, the main window shows, not the dimmed image.
    EXPECT_TRUE(waitUntil([&] { return !testing::showsPatternOnScreen(behind.window(), {{20, 20}, {100, 150}}, 2); }));
}

} // namespace
} // namespace orvalin
