#include "tests/support/helper_window.h"
#include "tests/support/process.h"

#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvalin::testing {
namespace {

using testing::windowRect;

LONG_PTR extendedStyle(HWND window)
{
    return GetWindowLongPtrW(window, GWL_EXSTYLE);
}

COLORREF clientPixel(HWND window, int x, int y)
{
    const HDC source = GetDC(window);
    const HDC memory = CreateCompatibleDC(source);
    const HBITMAP bitmap = CreateCompatibleBitmap(source, 1, 1);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, 1, 1, source, x, y, SRCCOPY);
    const COLORREF colour = GetPixel(memory, 0, 0);
    SelectObject(memory, previous);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return colour;
}

TEST(HelperWindow, TakesItsTitleRectangleAndStylesFromTheCommandLine)
{
    constexpr RECT rect{300, 200, 700, 500};
    struct Case {
        const char* name;
        HelperWindowOptions options;
        std::wstring title;
        LONG_PTR setExtendedStyles;
        bool owned;
    };
    const Case cases[] = {
        {"default", {}, helper::defaultTitle, 0, false},
        {"titled", {.title = L"Report - Editor", .rect = rect}, L"Report - Editor", 0, false},
        {"untitled", {.title = L""}, L"", 0, false},
        {"tool", {.tool = true}, helper::defaultTitle, WS_EX_TOOLWINDOW, false},
        {"owned", {.owned = true}, helper::defaultTitle, 0, true},
        {"owned app window", {.owned = true, .appWindow = true}, helper::defaultTitle, WS_EX_APPWINDOW, true},
        {"topmost", {.topmost = true}, helper::defaultTitle, WS_EX_TOPMOST, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperWindow helper(c.options);
        EXPECT_EQ(windowText(helper.window()), c.title);
        const RECT expected = c.options.rect.value_or(helper::defaultRect);
        const RECT actual = windowRect(helper.window());
        EXPECT_TRUE(EqualRect(&actual, &expected));
        EXPECT_EQ(extendedStyle(helper.window()) & c.setExtendedStyles, c.setExtendedStyles);
        EXPECT_EQ(GetWindow(helper.window(), GW_OWNER) != nullptr, c.owned);
        EXPECT_EQ(extendedStyle(helper.window()) & WS_EX_TOOLWINDOW, c.options.tool ? WS_EX_TOOLWINDOW : 0);
    }
}

// The screen shows a window's drawing a little after it was painted.
bool showsPattern(HWND window, uint32_t seed)
{
    const POINT points[] = {{0, 0}, {1, 0}, {0, 1}, {131, 77}};
    return waitUntil([&] {
        for (const POINT& p : points) {
            if (clientPixel(window, p.x, p.y) != helper::patternColor(p.x, p.y, seed)) {
                return false;
            }
        }
        return true;
    });
}

TEST(HelperWindow, PaintsItsPatternAndRepaintsWithANewSeed)
{
    const HelperWindow helper({.patternSeed = 5});
    EXPECT_TRUE(showsPattern(helper.window(), 5));
    helper.repaint(9);
    EXPECT_TRUE(showsPattern(helper.window(), 9));
}

TEST(HelperWindow, FollowsItsCommands)
{
    const HelperWindow helper;
    helper.move(250, 150);
    EXPECT_EQ(windowRect(helper.window()).left, 250);
    EXPECT_EQ(windowRect(helper.window()).top, 150);
    helper.resize(500, 300);
    const RECT resized = windowRect(helper.window());
    EXPECT_EQ(resized.right - resized.left, 500);
    EXPECT_EQ(resized.bottom - resized.top, 300);
    helper.minimize();
    EXPECT_TRUE(IsIconic(helper.window()));
    helper.restore();
    EXPECT_FALSE(IsIconic(helper.window()));
    helper.maximize();
    EXPECT_TRUE(IsZoomed(helper.window()));
    helper.retitle(L"Renamed");
    EXPECT_EQ(windowText(helper.window()), L"Renamed");
    helper.close();
    EXPECT_FALSE(IsWindow(helper.window()));
}

TEST(HelperWindow, StopsRespondingWhileItHangs)
{
    const HelperWindow helper;
    helper.hang(3000);
    DWORD_PTR result = 0;
    EXPECT_FALSE(SendMessageTimeoutW(helper.window(), WM_NULL, 0, 0, SMTO_NORMAL, 200, &result));
    EXPECT_TRUE(waitUntil([&] {
        return SendMessageTimeoutW(helper.window(), WM_NULL, 0, 0, SMTO_NORMAL, 200, &result) != 0;
    }));
}

std::vector<DWORD> receivedEvents;

void CALLBACK recordEvent(HWINEVENTHOOK, DWORD event, HWND, LONG object, LONG child, DWORD, DWORD)
{
    if (object == OBJID_WINDOW && child == CHILDID_SELF) {
        receivedEvents.push_back(event);
    }
}

TEST(HelperWindow, RaisesMoveSizeAndMinimizeEventsOnItsOwnThread)
{
    const HelperWindow helper;
    const HWINEVENTHOOK hook = SetWinEventHook(EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MINIMIZEEND, nullptr,
                                               recordEvent, helper.processId(), 0, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(hook, nullptr);
    receivedEvents.clear();
    helper.move(220, 180);
    helper.minimize();
    helper.restore();
    const std::vector<DWORD> expected{EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND,
                                      EVENT_SYSTEM_MINIMIZESTART, EVENT_SYSTEM_MINIMIZEEND};
    EXPECT_TRUE(waitUntil([&] { return receivedEvents.size() >= expected.size(); }));
    EXPECT_EQ(receivedEvents, expected);
    UnhookWinEvent(hook);
}

} // namespace
} // namespace orvalin::testing
