// Messages of the system, forged by another process (this one): the program keeps
// running and answering, its window stays where it was, and only its own quit ends it.

#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/window_image.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

namespace orvalin {
namespace {

using testing::ChildProcess;
using testing::siblingPath;
using testing::waitUntil;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr wchar_t overlayClass[] = L"OrvalinProbeOverlay";
constexpr wchar_t pickerClass[] = L"OrvalinRegionPicker";
constexpr DWORD answerMs = 5000;

// Client pixels at 96 DPI: the Targets and Add window entries of the sidebar, where the
// accent bar marks the page shown, and the button that opens the title-bar picker.
constexpr POINT pageEntries[] = {{25, 31}, {25, 75}};
constexpr int accentBarX = 8;
constexpr uint32_t accentBar = 0x65CBB0;
constexpr POINT startPickerButton{375, 250};

constexpr RECT targetRect{1940, 100, 2560, 580}; // on the second monitor
constexpr std::initializer_list<POINT> patternPoints{{0, 0}, {17, 41}, {300, 200}};
constexpr POINT emptyDesktop{1500, 900};

bool answers(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result) != 0;
}

bool onAMonitor(HWND window)
{
    return MonitorFromWindow(window, MONITOR_DEFAULTTONULL) != nullptr;
}

class HostileMessages : public ::testing::Test {
public:
    void SetUp() override
    {
        window_ = program_.waitForWindow(desktopClass);
        ASSERT_NE(window_, nullptr);
        ASSERT_EQ(WaitForInputIdle(program_.handle(), testing::defaultWaitMs), 0u);
        placed_ = testing::windowRect(window_);
    }

    // Closes the program normally: exit code 0, not a crash.
    void expectCleanExit()
    {
        PostMessageW(window_, WM_CLOSE, 0, 0);
        const std::optional<DWORD> exitCode = program_.waitForExit();
        ASSERT_TRUE(exitCode.has_value());
        EXPECT_EQ(*exitCode, 0u);
    }

    void expectUnmoved() const
    {
        EXPECT_TRUE(answers(window_));
        const RECT now = testing::windowRect(window_);
        EXPECT_TRUE(EqualRect(&now, &placed_)) << now.left << "," << now.top << " " << now.right << "," << now.bottom;
        EXPECT_TRUE(onAMonitor(window_));
    }

    // Posted, a click on a page's entry is taken after everything posted before it, and
    // the page is drawn only while the loop goes on (a quit comes before a paint).
    bool drawsPageAfterPostedClick(POINT entry) const
    {
        const LPARAM position = MAKELPARAM(entry.x, entry.y);
        PostMessageW(window_, WM_LBUTTONDOWN, MK_LBUTTON, position);
        PostMessageW(window_, WM_LBUTTONUP, 0, position);
        return showsPage(entry);
    }

    // Waits until the window draws that page, or the program has ended.
    bool showsPage(POINT entry) const
    {
        bool shown = false;
        waitUntil([&] {
            const testing::Image image = testing::captureClient(window_);
            shown = image.width > accentBarX && image.height > entry.y && image.at(accentBarX, entry.y) == accentBar;
            return shown || program_.exitCode().has_value();
        });
        return shown;
    }

    void click(POINT screen) const
    {
        ASSERT_TRUE(testing::movePointer(screen));
        testing::pressLeftButton();
        testing::releaseLeftButton();
    }

    void clickClient(POINT client) const
    {
        ClientToScreen(window_, &client);
        click(client);
    }

    // Keys reach the window with the display's focus, which a click gives.
    void focus(const testing::HelperWindow& target) const
    {
        POINT inside{5, 5};
        ClientToScreen(target.window(), &inside);
        click(inside);
        ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == target.window(); }));
    }

    HWND window() const noexcept { return window_; }
    const ChildProcess& program() const noexcept { return program_; }

private:
    ChildProcess program_{siblingPath(L"orvalin-devhost.exe")};
    HWND window_ = nullptr;
    RECT placed_{};
};

// Posted, their lParam is whatever the poster put there. The close comes after them
// in the queue, so a clean exit means each was taken and survived.
TEST_F(HostileMessages, PostedPointerMessagesAreDropped)
{
    ASSERT_TRUE(PostMessageW(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), 0));
    ASSERT_TRUE(PostMessageW(window(), WM_DPICHANGED, MAKEWPARAM(96, 96), 0x10));
    // The system may refuse to post these itself; either way the program must survive.
    PostMessageW(window(), WM_GETMINMAXINFO, 0, 0);
    PostMessageW(window(), WM_NCCREATE, 0, 0);
    PostMessageW(window(), WM_TIMER, 1, 0x10); // a timer procedure that is none
    expectUnmoved();
    expectCleanExit();
}

// Sent from another thread, a suggested rectangle of its own is never applied.
TEST_F(HostileMessages, DpiChangesSentFromAnotherProcessMoveNothing)
{
    const RECT rectangles[] = {
        {32767, -32768, 33467, -32298}, // off every monitor
        {800, 600, 100, 100},           // inverted
        {-100000, -100000, 100000, 100000}, // larger than the virtual screen
        {300, 300, 300, 300},           // empty
        {200, 150, 950, 650},           // plausible
    };
    for (const RECT& rect : rectangles) {
        SCOPED_TRACE(rect.left);
        DWORD_PTR result = 0;
        ASSERT_TRUE(SendMessageTimeoutW(window(), WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&rect),
                                        SMTO_ABORTIFHUNG, answerMs, &result));
        expectUnmoved();
    }
    expectCleanExit();
}

// A creation message after the creation would swap the window's state for a pointer of ours.
TEST_F(HostileMessages, CreationMessageSentLaterChangesNothing)
{
    CREATESTRUCTW creation{};
    creation.lpCreateParams = reinterpret_cast<void*>(0x10);
    creation.lpszName = L"Orvalin";
    creation.lpszClass = desktopClass;
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window(), WM_NCCREATE, 0, reinterpret_cast<LPARAM>(&creation), SMTO_ABORTIFHUNG, answerMs,
                        &result);
    // The next messages use the state: a repaint and a reconcile pass.
    RedrawWindow(window(), nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    expectUnmoved();
    expectCleanExit();
}

// The program's own quit comes after its main window is destroyed: any other quit, and
// a posted destruction message, came from another program.
TEST_F(HostileMessages, ForgedQuitAndDestructionMessagesDoNotEndTheProgram)
{
    enum class Way { posted, postedToThread };
    struct Case {
        const char* what;
        Way way;
        UINT message;
        WPARAM wParam;
    };
    const Case cases[] = {
        {"WM_QUIT posted to the window", Way::posted, WM_QUIT, 0xC0000005},
        {"WM_QUIT posted to the thread", Way::postedToThread, WM_QUIT, 7},
        {"WM_DESTROY posted", Way::posted, WM_DESTROY, 0},
        {"WM_NCDESTROY posted", Way::posted, WM_NCDESTROY, 0},
    };
    for (size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.what);
        if (c.way == Way::posted) {
            ASSERT_TRUE(PostMessageW(window(), c.message, c.wParam, 0));
        } else {
            ASSERT_TRUE(PostThreadMessageW(GetWindowThreadProcessId(window(), nullptr), c.message, c.wParam, 0));
        }
        EXPECT_TRUE(drawsPageAfterPostedClick(pageEntries[(i + 1) % 2]));
    }
    expectUnmoved();
    expectCleanExit();
}

// A window being destroyed has left the screen first: a WM_DESTROY sent to the shown
// window came from another program, and the shortcuts and the close still work.
TEST_F(HostileMessages, ADestructionMessageSentToTheShownWindowChangesNothing)
{
    DWORD_PTR result = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window(), WM_DESTROY, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result));
    const testing::HelperWindow target({.rect = targetRect});
    focus(target);
    EXPECT_TRUE(testing::pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, 'D'}, window(),
                                    [&] { return testing::showsPatternOnScreen(target.window(), patternPoints, 2); }));
    // With a worker running, the close ends on a later pass of the reconcile timer.
    expectCleanExit();
}

TEST_F(HostileMessages, PostedQuitAndDestructionMessagesLeaveAnOverlayDimmingItsTarget)
{
    const testing::HelperWindow target({.rect = targetRect});
    focus(target);
    ASSERT_TRUE(testing::pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, 'D'}, window(),
                                    [&] { return testing::showsPatternOnScreen(target.window(), patternPoints, 2); }));
    const HWND overlay = program().findWindow(overlayClass);
    ASSERT_NE(overlay, nullptr);
    const UINT messages[] = {WM_QUIT, WM_DESTROY, WM_NCDESTROY};
    LONG x = targetRect.left;
    for (const UINT message : messages) {
        SCOPED_TRACE(message);
        ASSERT_TRUE(PostMessageW(overlay, message, 0xC0000005, 0));
        // The worker takes its messages before it looks at its target: dimmed at the
        // new place, the overlay went on after the message.
        target.move(x += 40, targetRect.top);
        EXPECT_TRUE(waitUntil([&] {
            RECT frame{};
            return GetWindowRect(target.window(), &frame) && frame.left == x
                && testing::showsPatternOnScreen(target.window(), patternPoints, 2);
        }));
        EXPECT_EQ(program().findWindow(overlayClass), overlay);
    }
    expectCleanExit();
}

// Under Wine neither can be received (a failed GetMessageW, and the sender waits its
// whole time); a program that receives them answers as well.
TEST_F(HostileMessages, MessagesTooLargeToReceiveDoNotEndTheProgram)
{
    std::vector<char> data(3 * 1024 * 1024, 'x');
    COPYDATASTRUCT copy{1, static_cast<DWORD>(data.size()), data.data()};
    const std::wstring text(1'600'000, L'a');
    DWORD_PTR result = 0;
    SendMessageTimeoutW(window(), WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&copy), SMTO_ABORTIFHUNG, answerMs,
                        &result);
    SendMessageTimeoutW(window(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()), SMTO_ABORTIFHUNG, answerMs,
                        &result);
    expectUnmoved();
    expectCleanExit();
}

// The picker's destruction message, posted or sent by another program, and then a
// start of the picker again: there is one picker, Esc or a click ends it, and the main
// window goes on.
TEST_F(HostileMessages, ThePickerKeepsItsWayOutAfterAForgedDestruction)
{
    struct Case {
        const char* what;
        bool sent;
        bool escape; // else a click
    };
    const Case cases[] = {
        {"posted, then Esc", false, true},
        {"sent, then Esc", true, true},
        {"sent, then a click", true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clickClient(pageEntries[1]);
        ASSERT_TRUE(showsPage(pageEntries[1]));
        clickClient(startPickerButton);
        HWND picker = nullptr;
        ASSERT_TRUE(waitUntil([&] { return (picker = program().findWindow(pickerClass)) != nullptr; }));
        if (c.sent) {
            DWORD_PTR result = 0;
            ASSERT_TRUE(SendMessageTimeoutW(picker, WM_NCDESTROY, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result));
        } else {
            ASSERT_TRUE(PostMessageW(picker, WM_NCDESTROY, 0, 0));
        }
        // Return on the focused "Start window selection", taken before the input below.
        ASSERT_TRUE(PostMessageW(window(), WM_KEYDOWN, VK_RETURN, 0));
        ASSERT_TRUE(waitUntil([&] { return testing::holdsInputFocus(picker); }));
        if (c.escape) {
            testing::typeKey(VK_ESCAPE);
        } else {
            click(emptyDesktop);
        }
        EXPECT_TRUE(waitUntil([&] { return program().findWindow(pickerClass) == nullptr; }));
        // Then the main window takes a click. Once it holds the focus: under Wine a
        // display focus change still on its way cancels the capture of a click's press.
        ASSERT_TRUE(waitUntil([&] { return testing::holdsInputFocus(window()); }));
        ASSERT_TRUE(drawsPageAfterPostedClick(pageEntries[0]));
    }
    expectCleanExit();
}

} // namespace
} // namespace orvalin
