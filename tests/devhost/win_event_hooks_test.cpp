// WinEvent hooks for the thread of a window of another process.

#include "platform/platform.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <vector>

namespace orvalin {
namespace {

using testing::HelperWindow;
using testing::waitUntil;

struct Received {
    DWORD event;
    HWND window;
    LONG objectId;
    LONG childId;
    DWORD thread;
};

// Out-of-context events are delivered on this thread while it pumps.
std::vector<Received> received;

void CALLBACK record(HWINEVENTHOOK, DWORD event, HWND window, LONG objectId, LONG childId, DWORD thread, DWORD)
{
    received.push_back({event, window, objectId, childId, thread});
}

bool receivedFrom(DWORD event, HWND window, DWORD thread)
{
    for (const Received& r : received) {
        if (r.event == event && r.window == window && r.objectId == OBJID_WINDOW && r.childId == CHILDID_SELF
            && r.thread == thread) {
            return true;
        }
    }
    return false;
}

TEST(WinEventHooks, AHookForTheThreadOfAnotherProcessReceivesItsEvents)
{
    const testing::StandInsInstalled standIns;
    const HelperWindow helper;
    const DWORD thread = GetWindowThreadProcessId(helper.window(), nullptr);
    const platform::Table& table = platform::table();
    const HWINEVENTHOOK moveSize = table.setWinEventHook(EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, nullptr,
                                                         record, 0, thread, WINEVENT_OUTOFCONTEXT);
    const HWINEVENTHOOK minimizeEnd = table.setWinEventHook(EVENT_SYSTEM_MINIMIZEEND, EVENT_SYSTEM_MINIMIZEEND,
                                                            nullptr, record, 0, thread, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(moveSize, nullptr);
    ASSERT_NE(minimizeEnd, nullptr);
    received.clear();

    helper.move(150, 120);
    helper.minimize();
    helper.restore();
    for (const DWORD event : {EVENT_SYSTEM_MOVESIZESTART, EVENT_SYSTEM_MOVESIZEEND, EVENT_SYSTEM_MINIMIZEEND}) {
        SCOPED_TRACE(event);
        EXPECT_TRUE(waitUntil([&] { return receivedFrom(event, helper.window(), thread); }));
    }
    for (const Received& r : received) {
        EXPECT_TRUE(r.event == EVENT_SYSTEM_MOVESIZESTART || r.event == EVENT_SYSTEM_MOVESIZEEND
                    || r.event == EVENT_SYSTEM_MINIMIZEEND);
    }
    EXPECT_TRUE(table.unhookWinEvent(moveSize));
    EXPECT_TRUE(table.unhookWinEvent(minimizeEnd));
}

// The host raises neither event for another process's window; a click raises both.
TEST(WinEventHooks, AClickRaisesTheForegroundAndRestackEventsOfTheClickedWindowsThread)
{
    const testing::StandInsInstalled standIns;
    const HelperWindow clicked({.rect = RECT{100, 100, 600, 500}});
    const HelperWindow covering({.rect = RECT{300, 200, 800, 600}});
    const DWORD thread = GetWindowThreadProcessId(clicked.window(), nullptr);
    const platform::Table& table = platform::table();
    const HWINEVENTHOOK foreground = table.setWinEventHook(EVENT_SYSTEM_FOREGROUND, EVENT_SYSTEM_FOREGROUND, nullptr,
                                                           record, 0, thread, WINEVENT_OUTOFCONTEXT);
    const HWINEVENTHOOK reorder = table.setWinEventHook(EVENT_OBJECT_REORDER, EVENT_OBJECT_REORDER, nullptr, record,
                                                        0, thread, WINEVENT_OUTOFCONTEXT);
    ASSERT_NE(foreground, nullptr);
    ASSERT_NE(reorder, nullptr);
    received.clear();

    ASSERT_TRUE(testing::clickClient(clicked.window(), {20, 20}));
    EXPECT_TRUE(waitUntil([&] { return receivedFrom(EVENT_SYSTEM_FOREGROUND, clicked.window(), thread); }));
    // It names the container whose children moved.
    EXPECT_TRUE(waitUntil([&] {
        for (const Received& r : received) {
            if (r.event == EVENT_OBJECT_REORDER && r.window == GetDesktopWindow() && r.objectId == OBJID_CLIENT
                && r.thread == thread) {
                return true;
            }
        }
        return false;
    }));
    for (const Received& r : received) {
        EXPECT_EQ(r.thread, thread);
    }
    EXPECT_TRUE(table.unhookWinEvent(foreground));
    EXPECT_TRUE(table.unhookWinEvent(reorder));
}

} // namespace
} // namespace orvalin
