// WinEvent hooks for the thread of a window of another process.

#include "platform/platform.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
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

} // namespace
} // namespace orvalin
