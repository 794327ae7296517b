// Messages of the system that carry a pointer, forged by another process (this one):
// the program keeps running and answering, and its window stays where it was.

#include "tests/support/process.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvalin {
namespace {

using testing::ChildProcess;
using testing::siblingPath;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr DWORD answerMs = 5000;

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

    HWND window() const noexcept { return window_; }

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

} // namespace
} // namespace orvalin
