// Where a target is on screen, the rectangles the overlay takes from it, and the hooks
// that report its drags and restores.

#include "capture/captured_area.h"
#include "capture/device.h"
#include "capture/geometry.h"
#include "capture/session.h"
#include "capture/target_hooks.h"

#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/output.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

#include <functional>
#include <optional>
#include <ostream>
#include <string>

// Printed as gtest shows a failed comparison of rectangles.
inline std::ostream& operator<<(std::ostream& out, const RECT& r)
{
    return out << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}
inline bool operator==(const RECT& a, const RECT& b)
{
    return EqualRect(&a, &b) != FALSE;
}

namespace orvalin {
namespace {

using testing::windowRect;
using testing::clientOnScreen;
using testing::HelperWindow;
using testing::HelperWindowOptions;
using testing::waitUntil;

// The test display: (0,0)-(1920,1080) primary, (1920,0)-(3200,1024), each work area
// with a taskbar's band free at its bottom.
constexpr RECT primaryMonitor{0, 0, 1920, 1080};
constexpr RECT secondMonitor{1920, 0, 3200, 1024};

HMONITOR monitorAt(LONG x, LONG y)
{
    return MonitorFromPoint(POINT{x, y}, MONITOR_DEFAULTTONULL);
}

// A popup of this process, only to have a window on a chosen monitor.
class PlainWindow {
public:
    explicit PlainWindow(const RECT& r)
        : window_(CreateWindowExW(WS_EX_TOOLWINDOW, L"STATIC", L"", WS_POPUP, r.left, r.top, r.right - r.left,
                                  r.bottom - r.top, nullptr, nullptr, nullptr, nullptr))
    {
    }
    ~PlainWindow() { DestroyWindow(window_); }
    PlainWindow(const PlainWindow&) = delete;
    PlainWindow& operator=(const PlainWindow&) = delete;

    HWND get() const noexcept { return window_; }

private:
    HWND window_;
};

TEST(CoverRect, GrowsByTheMarginWhileDraggingAndStaysOnTheVirtualScreen)
{
    // The virtual screen of the test display is (0,0)-(3200,1080).
    struct Case {
        const char* name;
        RECT content;
        bool moveSizing;
        RECT expected;
    };
    const Case cases[] = {
        {"not dragged: the content itself", {300, 200, 700, 500}, false, {300, 200, 700, 500}},
        {"dragged: 32 pixels on every side", {300, 200, 700, 500}, true, {268, 168, 732, 532}},
        {"dragged near the top left corner", {10, 20, 400, 300}, true, {0, 0, 432, 332}},
        {"dragged near the second monitor's right edge", {3000, 900, 3190, 1010}, true, {2968, 868, 3200, 1042}},
        {"dragged across the edge between the monitors", {1504, 123, 2136, 576}, true, {1472, 91, 2168, 608}},
        {"dragged partly off the screen: never smaller than the content", {-100, 1000, 300, 1200}, true,
         {-100, 968, 332, 1200}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlainWindow target(c.content);
        HookState hooks;
        hooks.target = target.get();
        hooks.moveSizing = c.moveSizing;
        EXPECT_EQ(coverRect(c.content, hooks), c.expected);
    }
}

MONITORINFO monitorWithWorkArea(const RECT& monitor, const RECT& work)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    info.rcMonitor = monitor;
    info.rcWork = work;
    return info;
}

TEST(RestoredRect, FollowsThePlacementInScreenCoordinates)
{
    // A taskbar along the top of the primary monitor and along the left of the second.
    const MONITORINFO topBar = monitorWithWorkArea(primaryMonitor, {0, 40, 1920, 1080});
    const MONITORINFO leftBar = monitorWithWorkArea(secondMonitor, {1980, 0, 3200, 1024});
    struct Case {
        const char* name;
        MONITORINFO monitor;
        RECT normal; // workspace coordinates, except for tool windows
        UINT flags;
        UINT showCmd;
        bool toolWindow;
        std::optional<RECT> expected;
    };
    const Case cases[] = {
        {"normal window below a top taskbar", topBar, {100, 100, 740, 580}, 0, SW_SHOWMINIMIZED, false,
         RECT{100, 140, 740, 620}},
        {"normal window right of a left taskbar", leftBar, {2000, 50, 2400, 350}, 0, SW_SHOWMINIMIZED, false,
         RECT{2060, 50, 2460, 350}},
        {"tool window: already screen coordinates", topBar, {100, 100, 740, 580}, 0, SW_SHOWMINIMIZED, true,
         RECT{100, 100, 740, 580}},
        {"restores to maximised: the work area", topBar, {100, 100, 740, 580}, WPF_RESTORETOMAXIMIZED,
         SW_SHOWMINIMIZED, false, RECT{0, 40, 1920, 1080}},
        {"shown maximised: the work area", leftBar, {2000, 50, 2400, 350}, 0, SW_SHOWMAXIMIZED, true,
         RECT{1980, 0, 3200, 1024}},
        {"empty normal position: none", topBar, {100, 100, 100, 580}, 0, SW_SHOWMINIMIZED, false, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WINDOWPLACEMENT placement{};
        placement.length = sizeof placement;
        placement.flags = c.flags;
        placement.showCmd = c.showCmd;
        placement.rcNormalPosition = c.normal;
        const std::optional<RECT> restored = restoredRect(placement, c.monitor, c.toolWindow);
        ASSERT_EQ(restored.has_value(), c.expected.has_value());
        if (restored) {
            EXPECT_EQ(*restored, *c.expected);
        }
    }
}

// Windows 11 captures a maximised window as its frame bounds clipped to the work area;
// some captures fit the monitor instead.
TEST(CapturedArea, IsTheFirstOfTheBoundsTheWorkAreaAndTheMonitorThatHasTheFrameSize)
{
    const MONITORINFO taskbar = monitorWithWorkArea(primaryMonitor, {0, 0, 1920, 1032});
    const RECT maximised{-8, -8, 1928, 1040};
    struct Case {
        const char* name;
        RECT bounds;
        MONITORINFO monitor;
        winrt::SizeInt32 frame;
        std::optional<RECT> expected;
    };
    const Case cases[] = {
        {"the bounds' size: the bounds", maximised, taskbar, {1936, 1048}, maximised},
        {"a normal window: the bounds", {100, 100, 740, 580}, taskbar, {640, 480}, RECT{100, 100, 740, 580}},
        {"clipped to the work area", maximised, taskbar, {1920, 1032}, RECT{0, 0, 1920, 1032}},
        {"clipped to the monitor", maximised, taskbar, {1920, 1040}, RECT{0, 0, 1920, 1040}},
        {"a few pixels inset: none", maximised, taskbar, {1916, 1028}, std::nullopt},
        {"a normal window's frame of another size: none", {100, 100, 740, 580}, taskbar, {600, 450}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<RECT> area = capturedArea(c.bounds, c.monitor, c.frame);
        ASSERT_EQ(area.has_value(), c.expected.has_value());
        if (area) {
            EXPECT_EQ(*area, *c.expected);
        }
    }
}

class Geometry : public ::testing::Test {
protected:
    testing::StandInsInstalled standIns;
};

// A window of this process: Wine reports another process's minimised window with its
// icon's rectangle as the normal position and without the restore-to-maximised flag.
TEST(RestoredRectOfAWindow, IsWhereItWasOrTheWorkAreaWhenMaximised)
{
    struct Case {
        const char* name;
        DWORD extendedStyle;
        bool maximizeFirst;
    };
    const Case cases[] = {
        {"normal window: where it was", 0, false},
        {"tool window: where it was", WS_EX_TOOLWINDOW, false},
        {"maximised window: the work area", 0, true},
    };
    MONITORINFO second{};
    second.cbSize = sizeof second;
    ASSERT_TRUE(GetMonitorInfoW(monitorAt(1920, 0), &second));
    const RECT workArea = second.rcWork;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND window = CreateWindowExW(c.extendedStyle, L"STATIC", L"", WS_OVERLAPPEDWINDOW, 2000, 100, 600, 400,
                                            nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
        ShowWindow(window, c.maximizeFirst ? SW_SHOWMAXIMIZED : SW_SHOWNORMAL);
        ShowWindow(window, SW_MINIMIZE);
        ASSERT_TRUE(IsIconic(window));
        const std::optional<RECT> restored = restoredRect(window);
        DestroyWindow(window);
        ASSERT_TRUE(restored);
        EXPECT_EQ(*restored, c.maximizeFirst ? workArea : (RECT{2000, 100, 2600, 500}));
    }
}

HRESULT WINAPI reportCloaked(HWND window, DWORD attribute, void* value, DWORD size)
{
    if (attribute == DWMWA_CLOAKED) {
        *static_cast<DWORD*>(value) = DWM_CLOAKED_SHELL;
        return S_OK;
    }
    return devhost::dwmGetWindowAttribute(window, attribute, value, size);
}

TEST_F(Geometry, WindowIsAvailableOnlyWhenShownUncloakedAndMeasurable)
{
    struct Case {
        const char* name;
        std::function<void(const HelperWindow&)> arrange;
        bool available;
        bool mirrored = false;
    };
    const Case cases[] = {
        {"shown", [](const HelperWindow&) {}, true},
        {"mirrored: still left to right", [](const HelperWindow&) {}, true, true},
        {"minimised",
         [](const HelperWindow& helper) {
             helper.minimize();
             ASSERT_TRUE(waitUntil([&] { return IsIconic(helper.window()) != FALSE; }));
         },
         false},
        {"hidden",
         [](const HelperWindow& helper) {
             ShowWindow(helper.window(), SW_HIDE);
             ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(helper.window()); }));
         },
         false},
        {"cloaked",
         [](const HelperWindow&) {
             platform::Table cloaking = devhost::standInTable();
             cloaking.dwmGetWindowAttribute = reportCloaked;
             platform::install(cloaking);
         },
         false},
        {"no frame bounds",
         [](const HelperWindow&) {
             devhost::injectFault(devhost::EntryPoint::DwmGetWindowAttribute, static_cast<uint32_t>(E_FAIL),
                                  devhost::Repeat::Always);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HelperWindowOptions helperOptions;
        helperOptions.mirrored = c.mirrored;
        const HelperWindow helper(helperOptions);
        c.arrange(helper);
        Options options;
        options.window = helper.window();
        const TargetGeometry geometry = queryTargetGeometry(options);
        platform::install(devhost::standInTable());
        devhost::clearFaults();
        EXPECT_EQ(geometry.available, c.available);
        if (c.available) {
            // The frame around the client area is the same for a mirrored window.
            RECT frame{};
            AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForWindow(helper.window()));
            const RECT outer = windowRect(helper.window());
            EXPECT_EQ(geometry.content, (RECT{outer.left - frame.left, outer.top - frame.top,
                                              outer.right - frame.right, outer.bottom - frame.bottom}));
            EXPECT_EQ(geometry.bounds, windowRect(helper.window()));
            const POINT offset = testing::clientOffset(helper.window());
            const RECT& content = geometry.content;
            EXPECT_EQ(cropOf(geometry), (RECT{offset.x, offset.y, offset.x + content.right - content.left,
                                              offset.y + content.bottom - content.top}));
        }
    }
}

TEST_F(Geometry, WindowWithAnEmptyClientAreaIsUnavailable)
{
    HelperWindowOptions options;
    options.popup = true;
    options.rect = RECT{200, 200, 200, 260};
    const HelperWindow helper(options);
    Options target;
    target.window = helper.window();
    EXPECT_FALSE(queryTargetGeometry(target).available);
}

// The trace line of a dropped frame survives a texture that cannot be had, whatever
// the failure is raised as.
TEST_F(Geometry, MismatchTraceWritesATextureThatCannotBeHadAs0x0)
{
    const HelperWindow helper; // 640 x 480
    Options target;
    target.window = helper.window();
    const Device device = createDevice();
    const LiveCapture capture(device, target);
    Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> frame;
    ASSERT_TRUE(waitUntil([&] { return SUCCEEDED(capture.framePool->TryGetNextFrame(&frame)) && frame; }));
    const Overlay overlay;
    struct Case {
        const char* name;
        std::optional<devhost::EntryPoint> failing;
        HRESULT code;
        const char* texture;
    };
    const Case cases[] = {
        {"texture at hand", std::nullopt, S_OK, " texture=640x480 "},
        {"no surface", devhost::EntryPoint::FrameSurface, E_FAIL, " texture=0x0 "},
        {"no memory for the surface", devhost::EntryPoint::FrameSurface, E_OUTOFMEMORY, " texture=0x0 "},
        {"no memory for the texture", devhost::EntryPoint::SurfaceGetInterface, E_OUTOFMEMORY, " texture=0x0 "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failing) {
            devhost::injectFault(*c.failing, static_cast<uint32_t>(c.code));
        }
        testing::CapturedStream output(stdout);
        EXPECT_NO_THROW(logGeometryMismatch(L"texture", frame.Get(), {640, 480}, {640, 480}, RECT{0, 0, 640, 480},
                                            RECT{8, 31, 632, 472}, overlay));
        output.stop();
        EXPECT_NE(output.text().find(c.texture), std::string::npos) << output.text();
        devhost::clearFaults();
    }
}

TEST(RegionGeometry, IsTheRegionInsideTheWholeMonitor)
{
    struct Case {
        const char* name;
        HMONITOR monitor;
        RECT region;
        bool available;
        RECT bounds;
    };
    const Case cases[] = {
        {"inside the primary monitor", monitorAt(0, 0), {100, 200, 500, 400}, true, primaryMonitor},
        {"the whole second monitor", monitorAt(1920, 0), secondMonitor, true, secondMonitor},
        {"reaching into the next monitor", monitorAt(0, 0), {1800, 200, 1921, 400}, false, primaryMonitor},
        {"no longer on its monitor", monitorAt(1920, 0), {100, 200, 500, 400}, false, secondMonitor},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.monitor, nullptr);
        Options options;
        options.monitor = c.monitor;
        options.region = c.region;
        const TargetGeometry geometry = queryTargetGeometry(options);
        EXPECT_EQ(geometry.available, c.available);
        EXPECT_EQ(geometry.bounds, c.bounds);
        if (c.available) {
            EXPECT_EQ(geometry.content, c.region);
            EXPECT_EQ(cropOf(geometry), (RECT{c.region.left - c.bounds.left, c.region.top - c.bounds.top,
                                              c.region.right - c.bounds.left, c.region.bottom - c.bounds.top}));
        }
    }
}

TEST(RegionGeometry, UnreadableMonitorIsUnavailable)
{
    Options options;
    options.monitor = reinterpret_cast<HMONITOR>(static_cast<INT_PTR>(0x7654321));
    options.region = RECT{100, 200, 500, 400};
    EXPECT_FALSE(queryTargetGeometry(options).available);
}

// The callback's filter: only whole-window events of the target, any activation or
// restack of its thread, and only while a frame loop's record is current.
TEST(TargetHooks, CallbackTakesOnlyTheTargetWindowsOwnEvents)
{
    const HWND target = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x1234));
    const HWND other = reinterpret_cast<HWND>(static_cast<INT_PTR>(0x5678));
    struct Case {
        const char* name;
        bool current;
        DWORD event;
        HWND window;
        LONG objectId;
        LONG childId;
        bool moveSizing;
        bool restorePending;
        bool restacked;
    };
    const Case cases[] = {
        {"drag starts", true, EVENT_SYSTEM_MOVESIZESTART, target, OBJID_WINDOW, CHILDID_SELF, true, false, false},
        {"restored", true, EVENT_SYSTEM_MINIMIZEEND, target, OBJID_WINDOW, CHILDID_SELF, false, true, false},
        {"another window", true, EVENT_SYSTEM_MOVESIZESTART, other, OBJID_WINDOW, CHILDID_SELF, false, false, false},
        {"a part of the window", true, EVENT_SYSTEM_MOVESIZESTART, target, OBJID_CLIENT, CHILDID_SELF, false, false,
         false},
        {"a child element", true, EVENT_SYSTEM_MINIMIZEEND, target, OBJID_WINDOW, 1, false, false, false},
        {"activated", true, EVENT_SYSTEM_FOREGROUND, target, OBJID_WINDOW, CHILDID_SELF, false, false, true},
        {"a window of its thread activated", true, EVENT_SYSTEM_FOREGROUND, other, OBJID_WINDOW, CHILDID_SELF, false,
         false, true},
        {"windows restacked", true, EVENT_OBJECT_REORDER, other, OBJID_CLIENT, CHILDID_SELF, false, false, true},
        {"no frame loop running", false, EVENT_SYSTEM_MOVESIZESTART, target, OBJID_WINDOW, CHILDID_SELF, false,
         false, false},
        {"activated with no frame loop running", false, EVENT_SYSTEM_FOREGROUND, target, OBJID_WINDOW, CHILDID_SELF,
         false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        HookState hooks;
        hooks.target = target;
        currentHooks = c.current ? &hooks : nullptr;
        onTargetWinEvent(nullptr, c.event, c.window, c.objectId, c.childId, 0, 0);
        currentHooks = nullptr;
        EXPECT_EQ(hooks.moveSizing, c.moveSizing);
        EXPECT_EQ(hooks.restorePending, c.restorePending);
        EXPECT_EQ(hooks.restacked, c.restacked);
    }
    HookState dragging;
    dragging.target = target;
    dragging.moveSizing = true;
    currentHooks = &dragging;
    onTargetWinEvent(nullptr, EVENT_SYSTEM_MOVESIZEEND, target, OBJID_WINDOW, CHILDID_SELF, 0, 0);
    currentHooks = nullptr;
    EXPECT_FALSE(dragging.moveSizing);
}

TEST_F(Geometry, HooksFollowTheTargetsDragAndRestoreUntilRemoved)
{
    const HelperWindow helper;
    HookState hooks;
    hooks.target = helper.window();
    installTargetHooks(hooks);
    EXPECT_EQ(currentHooks, &hooks);
    EXPECT_NE(hooks.moveSizeHook, nullptr);
    EXPECT_NE(hooks.minimizeEndHook, nullptr);
    EXPECT_NE(hooks.foregroundHook, nullptr);
    EXPECT_NE(hooks.reorderHook, nullptr);

    helper.beginDrag();
    EXPECT_TRUE(waitUntil([&] { return hooks.moveSizing; }));
    helper.move(300, 250);
    helper.endDrag();
    EXPECT_TRUE(waitUntil([&] { return !hooks.moveSizing; }));
    helper.minimize();
    helper.restore();
    EXPECT_TRUE(waitUntil([&] { return hooks.restorePending; }));

    removeTargetHooks(hooks);
    EXPECT_EQ(currentHooks, nullptr);
    EXPECT_EQ(hooks.moveSizeHook, nullptr);
    EXPECT_EQ(hooks.minimizeEndHook, nullptr);
    EXPECT_EQ(hooks.foregroundHook, nullptr);
    EXPECT_EQ(hooks.reorderHook, nullptr);
    // Nothing reaches the record any more.
    hooks.restorePending = false;
    helper.minimize();
    helper.restore();
    helper.beginDrag();
    helper.repaint(3); // answered after the events above were raised
    ASSERT_TRUE(waitUntil([&] { return !IsIconic(helper.window()); }));
    testing::waitForVerticalBlanks(2);
    EXPECT_FALSE(hooks.restorePending);
    EXPECT_FALSE(hooks.moveSizing);
}

TEST_F(Geometry, NoHooksForARegionOrAFailedInstall)
{
    HookState region;
    installTargetHooks(region);
    EXPECT_EQ(currentHooks, nullptr);
    EXPECT_EQ(region.moveSizeHook, nullptr);

    const HelperWindow helper;
    HookState refused;
    refused.target = helper.window();
    devhost::injectFault(devhost::EntryPoint::SetWinEventHook, ERROR_INVALID_PARAMETER);
    installTargetHooks(refused);
    EXPECT_EQ(refused.moveSizeHook, nullptr);
    EXPECT_NE(refused.minimizeEndHook, nullptr);
    removeTargetHooks(refused);
}

} // namespace
} // namespace orvalin
