// A region target on the second monitor while the test display's monitors change, with
// the main window told of each change by WM_DISPLAYCHANGE, as Windows tells it.

#include "capture/overlay.h"
#include "capture/worker.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/monitor_layout.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <exception>
#include <initializer_list>
#include <mutex>
#include <string>

namespace orvalin {
namespace {

using testing::HelperWindow;
using testing::MonitorLayout;
using testing::waitUntil;

constexpr RECT primary{0, 0, 1920, 1080};
constexpr RECT second{1920, 0, 3200, 1024};
// Another monitor takes the second one's place in Wine's list, and so its handle: the
// region's monitor comes third. From the usual layout as the test environment starts it,
// the display gives the new monitor the second one's output.
const MonitorLayout thirdBeforeSecond{primary, {3200, 0, 4000, 600}, second};
const MonitorLayout primaryAlone{primary};

// What the last worker raised, before the thread body turned it into the row's text.
struct Raised {
    std::mutex mutex;
    std::string text;
} raised;

void recordingWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
                     EffectSettings& sharedEffects, HWND mainWindow)
{
    try {
        runCaptureWorker(target, stopEvent, wakeEvent, displayEvent, sharedEffects, mainWindow);
    } catch (const std::exception& error) {
        const std::lock_guard lock(raised.mutex);
        raised.text = error.what();
        throw;
    }
}

std::string raisedText()
{
    const std::lock_guard lock(raised.mutex);
    return raised.text;
}

bool overlayShown()
{
    bool shown = false;
    EnumWindows(
        [](HWND window, LPARAM found) {
            DWORD process = 0;
            GetWindowThreadProcessId(window, &process);
            if (process == GetCurrentProcessId() && IsWindowVisible(window)
                && testing::className(window) == overlayClassName) {
                *reinterpret_cast<bool*>(found) = true;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&shown));
    return shown;
}

class DisplayChange : public testing::MainWindowFixture {
protected:
    DisplayChange() : MainWindowFixture(recordingWorker) {}

    void SetUp() override
    {
        {
            const std::lock_guard lock(raised.mutex);
            raised.text.clear();
        }
        MainWindowFixture::SetUp();
        ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
        const RECT client = testing::clientOnScreen(helper.window());
        region = {client.left + 40, client.top + 30, client.left + 240, client.top + 180};
        target = &addRegionTarget(L"Region", region);
    }

    // Whatever happened, later tests see the usual two monitors, and no worker is left
    // when the stand-ins go.
    void TearDown() override
    {
        DestroyWindow(window);
        state.reset();
        EXPECT_TRUE(testing::restoreUsualMonitors());
    }

    // The region reads the helper's pattern with this seed, dimmed by half, on the screen.
    bool dimmedOnScreen(uint32_t seed) const
    {
        const RECT client = testing::clientOnScreen(helper.window());
        const testing::Image shown = testing::screenshot(region);
        for (const POINT at : {POINT{0, 0}, POINT{57, 33}, POINT{120, 90}, POINT{199, 149}}) {
            const COLORREF pattern = helper::patternColor(region.left - client.left + at.x,
                                                          region.top - client.top + at.y, seed);
            const uint32_t dimmed =
                testing::pixelOf(RGB(GetRValue(pattern) / 2, GetGValue(pattern) / 2, GetBValue(pattern) / 2));
            if (testing::channelDistance(shown.at(at.x, at.y), dimmed) > 1) {
                return false;
            }
        }
        return true;
    }

    testing::StandInsInstalled standIns;
    const HelperWindow helper{{.rect = RECT{2000, 100, 2640, 580}}};
    RECT region{};
    Target* target = nullptr;
};

// A new pattern after each change shows that what is dimmed is the region as it is now.
TEST_F(DisplayChange, RegionStaysDimmedWhileTheLayoutChangesAndComesBack)
{
    ASSERT_TRUE(waitUntil([&] { return dimmedOnScreen(0); }));
    uint32_t seed = 0;
    for (const MonitorLayout* layout : {&thirdBeforeSecond, &testing::usualMonitors}) {
        SCOPED_TRACE(layout->size());
        ASSERT_TRUE(testing::setMonitorLayout(*layout));
        helper.repaint(++seed);
        EXPECT_TRUE(waitUntil([&] { return dimmedOnScreen(seed); }));
        EXPECT_FALSE(target->failed) << raisedText();
    }
}

TEST_F(DisplayChange, RegionFailsWhenItsMonitorGoesAway)
{
    ASSERT_TRUE(waitUntil([&] { return dimmedOnScreen(0); }));
    ASSERT_TRUE(testing::setMonitorLayout(primaryAlone));
    ASSERT_TRUE(waitUntil([&] { return target->failed; })) << raisedText();
    EXPECT_EQ(raisedText(), "The region must be contained in one monitor.");
    EXPECT_EQ(target->errorText, L"Could not start or continue capture.");
    EXPECT_FALSE(overlayShown());
}

} // namespace
} // namespace orvalin
