#include "tests/support/input.h"

#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <optional>
#include <windowsx.h>

namespace orvalin::testing {
namespace {

struct Presses {
    std::optional<POINT> down;
    std::optional<POINT> up;
};

Presses presses;

LRESULT CALLBACK recordPresses(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    const POINT at{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
    if (message == WM_LBUTTONDOWN) {
        presses.down = at;
    } else if (message == WM_LBUTTONUP) {
        presses.up = at;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

// A busy thread can handle an older display event after a move arrived, and the cursor
// goes back to that event's place: the press and release land where the pointer was sent.
TEST(Pointer, PressAndReleaseLandWhereThePointerWasSentAfterTheCursorWentBack)
{
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = recordPresses;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.lpszClassName = L"OrvalinPointerTest";
    ASSERT_NE(RegisterClassW(&windowClass), 0);
    const HWND window = CreateWindowExW(WS_EX_TOPMOST, windowClass.lpszClassName, L"Pointer", WS_POPUP | WS_VISIBLE,
                                        200, 200, 400, 300, nullptr, nullptr, windowClass.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(waitUntil([&] { return IsWindowVisible(window) != FALSE; }));

    ASSERT_TRUE(movePointer({300, 260}));
    ASSERT_TRUE(SetCursorPos(450, 400));
    pressLeftButton();
    releaseLeftButton();
    ASSERT_TRUE(waitUntil([&] { return presses.up.has_value(); }));
    ASSERT_TRUE(presses.down.has_value());
    for (const POINT at : {*presses.down, *presses.up}) {
        EXPECT_EQ(at.x, 100);
        EXPECT_EQ(at.y, 60);
    }
    DestroyWindow(window);
}

} // namespace
} // namespace orvalin::testing
