// The program as a user meets it: real pointer and key input on the display, and the
// window's drawing read back.

#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/window_image.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <initializer_list>

namespace orvalin {
namespace {

using testing::captureClient;
using testing::ChildProcess;
using testing::siblingPath;
using testing::waitUntil;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";

// Fixed places of the default layout (client pixels at 96 DPI) and their colours.
constexpr POINT sidebarBackground{44, 300};
constexpr uint32_t sidebarColour = 0x171E27;
constexpr uint32_t accentBar = 0x65CBB0;
constexpr int accentBarX = 8;
constexpr int entryMiddles[] = {31, 75, 119, 163, 219, 397}; // Targets .. Settings
constexpr POINT overlayIconStem{25, 213};
constexpr uint32_t overlayOnColour = 0x65CBB0;
constexpr uint32_t entryInk = 0xE4E6EE;
constexpr POINT dimmingRow{400, 95};
constexpr POINT dimmingKnobOn{662, 95};
constexpr POINT dimmingKnobOff{642, 95};
constexpr uint32_t switchKnob = 0xF0F7FB;
constexpr int dimmingSliderY = 127;
constexpr int dimmingSliderMiddle = 351; // knob stops at 82 and 620
constexpr int dimmingSliderEnd = 620;
constexpr uint32_t sliderOffColour = 0x8795A5;
constexpr POINT firstTargetRow{300, 114};
constexpr uint32_t targetRowFill = 0x1D252E;
constexpr POINT addWindowButton{136, 335};
constexpr POINT startPickerButton{375, 250};
constexpr wchar_t pickerClass[] = L"OrvalinRegionPicker";
constexpr wchar_t overlayClass[] = L"OrvalinProbeOverlay";
constexpr std::initializer_list<POINT> patternPoints{{0, 0}, {17, 41}, {300, 200}};

class Scenario : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(pointerParked_);
        window_ = program_.waitForWindow(desktopClass);
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(showsColour(sidebarBackground, sidebarColour)) << "the window never painted";
    }

    void TearDown() override
    {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        const auto exitCode = program_.waitForExit();
        ASSERT_TRUE(exitCode.has_value());
        EXPECT_EQ(*exitCode, 0u);
    }

    void pointTo(POINT client) const
    {
        POINT screen = client;
        ClientToScreen(window_, &screen);
        ASSERT_TRUE(testing::movePointer(screen));
    }

    void click(POINT client) const
    {
        pointTo(client);
        testing::pressLeftButton();
        testing::releaseLeftButton();
    }

    void drag(POINT from, POINT to) const
    {
        pointTo(from);
        testing::pressLeftButton();
        pointTo(to);
        testing::releaseLeftButton();
    }

    void key(WORD virtualKey) const { testing::typeKey(virtualKey); }

    // Waits until the window shows the colour there.
    bool showsColour(POINT at, uint32_t colour) const
    {
        return waitUntil([&] { return captureClient(window_).at(at.x, at.y) == colour; });
    }

    bool showsPage(int entry) const { return showsColour({accentBarX, entryMiddles[entry]}, accentBar); }

    HWND window() const noexcept { return window_; }
    const ChildProcess& program() const noexcept { return program_; }

private:
    // Away from where the window opens, so that no hover left by an earlier test
    // opens its sidebar over the buttons.
    bool pointerParked_ = testing::movePointer({1500, 900});
    ChildProcess program_{siblingPath(L"orvalin-devhost.exe")};
    HWND window_ = nullptr;
};

TEST_F(Scenario, EveryPageWithTheMouse)
{
    for (const int entry : {1, 2, 3, 5, 0}) {
        SCOPED_TRACE(entry);
        click({25, entryMiddles[entry]});
        EXPECT_TRUE(showsPage(entry));
    }
    click({25, entryMiddles[4]}); // the overlay switch, not a page
    EXPECT_TRUE(showsColour(overlayIconStem, entryInk));
    EXPECT_TRUE(showsPage(0));
    click({25, entryMiddles[4]});
    EXPECT_TRUE(showsColour(overlayIconStem, overlayOnColour));
}

TEST_F(Scenario, EveryPageWithTheKeyboard)
{
    click({25, entryMiddles[0]}); // the focus on the Targets entry
    ASSERT_TRUE(showsPage(0));
    const struct {
        WORD key;
        int count;
        int page;
    } steps[] = {{VK_DOWN, 1, 1}, {VK_DOWN, 1, 2}, {VK_DOWN, 1, 3}, {VK_DOWN, 2, 5}, {VK_DOWN, 1, 0}};
    for (const auto& step : steps) {
        SCOPED_TRACE(step.page);
        for (int i = 0; i < step.count; ++i) {
            key(step.key);
        }
        key(VK_RETURN);
        EXPECT_TRUE(showsPage(step.page));
    }
}

TEST_F(Scenario, DimmingSwitchAndSlider)
{
    click({25, entryMiddles[3]});
    ASSERT_TRUE(showsPage(3));
    EXPECT_TRUE(showsColour(dimmingKnobOn, switchKnob));
    click(dimmingRow);
    EXPECT_TRUE(showsColour(dimmingKnobOff, switchKnob));

    // Dimming is off now, so the slider is grey; the knob follows the drag to the end.
    drag({dimmingSliderMiddle, dimmingSliderY}, {dimmingSliderEnd, dimmingSliderY});
    EXPECT_TRUE(showsColour({dimmingSliderEnd, dimmingSliderY}, sliderOffColour));
    EXPECT_TRUE(showsColour({dimmingSliderMiddle, dimmingSliderY}, sliderOffColour)); // the filled part
}

TEST_F(Scenario, PicksSentByAnotherProcessAreIgnored)
{
    const testing::HelperWindow application;
    // A pointer that means nothing in the program, and a window that could be a target.
    SendMessageW(window(), WM_APP + 1, 0, 0x10);
    SendMessageW(window(), WM_APP + 2, reinterpret_cast<WPARAM>(application.window()), 0);
    RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    EXPECT_NE(captureClient(window()).at(firstTargetRow.x, firstTargetRow.y), targetRowFill);
    EXPECT_TRUE(showsColour(sidebarBackground, sidebarColour)); // still drawing
}

TEST_F(Scenario, ClickingATitleBarAddsThatWindowAndDimsIt)
{
    const testing::HelperWindow application({.rect = RECT{2000, 100, 2640, 580}});
    // Active and idle, so that no late focus event of its own takes the activation from the picker.
    ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == application.window(); }));
    ASSERT_EQ(WaitForInputIdle(application.process().handle(), testing::defaultWaitMs), 0u);
    click(addWindowButton);
    ASSERT_TRUE(showsPage(1));
    click(startPickerButton);
    ASSERT_TRUE(waitUntil([&] { return program().findWindow(pickerClass) != nullptr; }));
    RECT frame{};
    GetWindowRect(application.window(), &frame);
    POINT client{0, 0};
    ClientToScreen(application.window(), &client);
    ASSERT_TRUE(testing::movePointer({(frame.left + frame.right) / 2, (frame.top + client.y) / 2}));
    testing::pressLeftButton();
    testing::releaseLeftButton();
    EXPECT_TRUE(waitUntil([&] { return program().findWindow(pickerClass) == nullptr; }));
    EXPECT_TRUE(showsPage(0));
    EXPECT_TRUE(showsColour(firstTargetRow, targetRowFill));

    // The new target starts at once, with the default effects.
    EXPECT_TRUE(waitUntil([&] { return testing::showsPatternOnScreen(application.window(), patternPoints, 2); }));
}

// Win+Ctrl+Shift and the letter, from whatever window is in front, held until `done`
// holds, as a user holds the keys until the shortcut has acted.
void typeShortcut(HWND program, WORD letter, const std::function<bool()>& done)
{
    testing::pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, letter}, program, done);
}

// A helper window on the second monitor, away from the main window, in front.
struct FrontWindow {
    explicit FrontWindow(RECT rect) : helper({.rect = rect})
    {
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == helper.window(); }));
    }
    // The screen shows its pattern divided by `divisor` (2: dimmed).
    bool readsPattern(uint32_t divisor) const
    {
        return testing::showsPatternOnScreen(helper.window(), patternPoints, divisor);
    }
    // Waits until it does.
    ::testing::AssertionResult showsPattern(uint32_t divisor) const
    {
        if (waitUntil([&] { return readsPattern(divisor); })) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "in front: " << testing::className(GetForegroundWindow());
    }
    testing::HelperWindow helper;
};

constexpr RECT leftOnSecondMonitor{1940, 100, 2560, 580};
constexpr RECT rightOnSecondMonitor{2570, 100, 3190, 580};

TEST_F(Scenario, DimShortcutAddsTheWindowInFrontAndRemovesItAgain)
{
    const FrontWindow application(leftOnSecondMonitor);
    typeShortcut(window(), 'D', [&] { return application.readsPattern(2); });
    EXPECT_TRUE(application.showsPattern(2)); // the default dimming
    EXPECT_TRUE(showsColour(firstTargetRow, targetRowFill));
    EXPECT_NE(program().findWindow(overlayClass), nullptr);

    typeShortcut(window(), 'D', [&] { return application.readsPattern(1); });
    EXPECT_TRUE(application.showsPattern(1));
    EXPECT_TRUE(waitUntil([&] { return program().findWindow(overlayClass) == nullptr; }));
    EXPECT_TRUE(waitUntil([&] { return captureClient(window()).at(firstTargetRow.x, firstTargetRow.y) != targetRowFill; }));
}

TEST_F(Scenario, OverlayShortcutSwitchesEveryOverlayOffAndOn)
{
    const FrontWindow first(leftOnSecondMonitor);
    typeShortcut(window(), 'D', [&] { return first.readsPattern(2); });
    ASSERT_TRUE(first.showsPattern(2));
    const FrontWindow second(rightOnSecondMonitor);
    typeShortcut(window(), 'D', [&] { return second.readsPattern(2); });
    ASSERT_TRUE(second.showsPattern(2));

    typeShortcut(window(), 'O', [&] { return first.readsPattern(1) && second.readsPattern(1); });
    EXPECT_TRUE(first.showsPattern(1));
    EXPECT_TRUE(second.showsPattern(1));
    EXPECT_TRUE(showsColour(overlayIconStem, entryInk));

    typeShortcut(window(), 'O', [&] { return first.readsPattern(2) && second.readsPattern(2); });
    EXPECT_TRUE(first.showsPattern(2));
    EXPECT_TRUE(second.showsPattern(2));
    EXPECT_TRUE(showsColour(overlayIconStem, overlayOnColour));
}

// Also run in the 144 DPI prefix, where the minimum client is 906 x 579 pixels.
TEST(MainWindowFrame, RefusesToShrinkBelowTheMinimumClientSize)
{
    ChildProcess program(siblingPath(L"orvalin-devhost.exe"));
    const HWND window = program.waitForWindow(desktopClass);
    ASSERT_NE(window, nullptr);
    const UINT dpi = GetDpiForSystem();
    if (const char* expected = std::getenv("ORVALIN_EXPECTED_DPI")) {
        ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
    }
    SetWindowPos(window, nullptr, 0, 0, 200, 100, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client{};
    GetClientRect(window, &client);
    EXPECT_EQ(client.right, MulDiv(604, static_cast<int>(dpi), 96));
    EXPECT_EQ(client.bottom, MulDiv(386, static_cast<int>(dpi), 96));
    PostMessageW(window, WM_CLOSE, 0, 0);
    EXPECT_EQ(program.waitForExit(), 0u);
}

} // namespace
} // namespace orvalin
