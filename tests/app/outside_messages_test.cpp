// What another program (this one) can do to the program's windows with the messages
// and calls anyone may use: the overlays stay over their targets, the shortcuts act
// only for the keys, and the program keeps answering and closes cleanly.

#include "desktop/state.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <ostream>
#include <string>

namespace orvalin {
namespace {

using testing::HelperWindow;
using testing::waitUntil;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr wchar_t overlayClass[] = L"OrvalinProbeOverlay";
constexpr DWORD answerMs = 5000;
constexpr RECT onSecondMonitor{1940, 100, 2560, 580};
constexpr std::initializer_list<POINT> clientPoints{{0, 0}, {17, 41}, {300, 200}};

bool answers(HWND window)
{
    DWORD_PTR result = 0;
    return SendMessageTimeoutW(window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, answerMs, &result) != 0;
}

bool readsDimmed(const HelperWindow& target)
{
    return testing::showsPatternOnScreen(target.window(), clientPoints, 2);
}

class OutsideMessages : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(pointerParked_);
        main_ = program_.waitForWindow(desktopClass);
        ASSERT_NE(main_, nullptr);
        ASSERT_EQ(WaitForInputIdle(program_.handle(), testing::defaultWaitMs), 0u);
    }

    // Closed as a user closes it: promptly, with exit code 0.
    void TearDown() override
    {
        PostMessageW(main_, WM_CLOSE, 0, 0);
        EXPECT_EQ(program_.waitForExit(), 0u);
    }

    HWND main() const noexcept { return main_; }

    // Clicked, it is the window in front; the dim shortcut makes it a target. Returns its overlay.
    HWND addInFront(const HelperWindow& target) const
    {
        POINT client{5, 5};
        ClientToScreen(target.window(), &client);
        EXPECT_TRUE(testing::movePointer(client));
        testing::pressLeftButton();
        testing::releaseLeftButton();
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == target.window(); }));
        EXPECT_TRUE(
            testing::pressChord({VK_LWIN, VK_CONTROL, VK_SHIFT, 'D'}, main_, [&] { return readsDimmed(target); }));
        return program_.findWindow(overlayClass);
    }

private:
    bool pointerParked_ = testing::movePointer({1500, 900});
    testing::ChildProcess program_{testing::siblingPath(L"orvalin-devhost.exe")};
    HWND main_ = nullptr;
};

// What anyone can do to a window of another program.
struct OutsideCommand {
    const char* name;
    void (*act)(HWND overlay);
};

const OutsideCommand outsideCommands[] = {
    {"PostedClose", [](HWND overlay) { PostMessageW(overlay, WM_CLOSE, 0, 0); }},
    {"Hidden", [](HWND overlay) { ShowWindow(overlay, SW_HIDE); }},
    {"Minimised", [](HWND overlay) { ShowWindow(overlay, SW_MINIMIZE); }},
    {"PostedMinimiseCommand", [](HWND overlay) { PostMessageW(overlay, WM_SYSCOMMAND, SC_MINIMIZE, 0); }},
    {"PostedMoveCommand", [](HWND overlay) { PostMessageW(overlay, WM_SYSCOMMAND, SC_MOVE, 0); }},
};

void PrintTo(const OutsideCommand& command, std::ostream* out)
{
    *out << command.name;
}

class OverlayActedOnFromOutside : public OutsideMessages,
                                  public ::testing::WithParamInterface<OutsideCommand> {};

// The target then moves: its overlay follows it there, shown, as if nothing had happened.
TEST_P(OverlayActedOnFromOutside, StaysOverItsTarget)
{
    const HelperWindow target({.rect = onSecondMonitor});
    const HWND overlay = addInFront(target);
    ASSERT_NE(overlay, nullptr);
    GetParam().act(overlay);
    target.move(onSecondMonitor.left + 60, onSecondMonitor.top + 40);
    EXPECT_TRUE(waitUntil([&] { return readsDimmed(target); })) << "the target reads bare";
    EXPECT_TRUE(answers(main()));
}

INSTANTIATE_TEST_SUITE_P(Commands, OverlayActedOnFromOutside, ::testing::ValuesIn(outsideCommands),
                         [](const ::testing::TestParamInfo<OutsideCommand>& info) {
                             return std::string(info.param.name);
                         });

// Posted with no key down, a shortcut message is no press: the target in front stays a
// target, its overlay stays on, and the window answers between the batches.
TEST_F(OutsideMessages, AFloodOfShortcutMessagesChangesNothing)
{
    const HelperWindow target({.rect = onSecondMonitor});
    const HWND overlay = addInFront(target);
    ASSERT_NE(overlay, nullptr);
    constexpr UINT modifiers = MOD_WIN | MOD_CONTROL | MOD_SHIFT;
    for (int batch = 0; batch < 10; ++batch) {
        SCOPED_TRACE(batch);
        for (int message = 0; message < 10; ++message) {
            PostMessageW(main(), WM_HOTKEY, DimShortcut, MAKELPARAM(modifiers, 'D'));
            PostMessageW(main(), WM_HOTKEY, OverlayShortcut, MAKELPARAM(modifiers, 'O'));
        }
        ASSERT_TRUE(answers(main()));
    }
    // Posted last, so once the window is minimised every message before it was taken.
    PostMessageW(main(), WM_SYSCOMMAND, SC_MINIMIZE, 0);
    ASSERT_TRUE(waitUntil([&] { return IsIconic(main()) != FALSE; }));
    EXPECT_TRUE(IsWindowVisible(overlay));
    EXPECT_TRUE(readsDimmed(target));
    EXPECT_TRUE(answers(main()));
}

} // namespace
} // namespace orvalin
