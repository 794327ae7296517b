// The Windows Graphics Capture stand-in behaves as the capture engine relies on.

#include "capture/geometry.h"
#include "capture/winrt_capture.h"
#include "devhost/capture_border.h"
#include "devhost/vertical_blank.h"
#include "devhost/virtual_desktops.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/acting_windows.h"
#include "tests/support/capture_border.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/monitor_layout.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

#include <atomic>
#include <memory>
#include <optional>
#include <span>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using namespace winrt;
using testing::HelperWindow;
using testing::HelperWindowOptions;
using testing::waitUntil;
using testing::windowRect;

ComPtr<IGraphicsCaptureItem> itemForWindow(HWND window)
{
    ComPtr<IGraphicsCaptureItem> item;
    checkHresult(activationFactory<IGraphicsCaptureItemInterop>(graphicsCaptureItemClass)
                     ->CreateForWindow(window, __uuidof(IGraphicsCaptureItem),
                                       reinterpret_cast<void**>(item.GetAddressOf())));
    return item;
}

ComPtr<IGraphicsCaptureItem> itemForMonitor(HMONITOR monitor)
{
    ComPtr<IGraphicsCaptureItem> item;
    checkHresult(activationFactory<IGraphicsCaptureItemInterop>(graphicsCaptureItemClass)
                     ->CreateForMonitor(monitor, __uuidof(IGraphicsCaptureItem),
                                        reinterpret_cast<void**>(item.GetAddressOf())));
    return item;
}

SizeInt32 sizeOf(IGraphicsCaptureItem* item)
{
    SizeInt32 size{};
    checkHresult(item->get_Size(&size));
    return size;
}

SizeInt32 sizeOf(const RECT& rect)
{
    return {rect.right - rect.left, rect.bottom - rect.top};
}

bool operator==(SizeInt32 a, SizeInt32 b)
{
    return a.Width == b.Width && a.Height == b.Height;
}

RECT extendedFrameBounds(HWND window)
{
    RECT bounds{};
    checkHresult(platform::table().dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)));
    return bounds;
}

MONITORINFO monitorInfo(POINT point)
{
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    GetMonitorInfoW(MonitorFromPoint(point, MONITOR_DEFAULTTONULL), &info);
    return info;
}

RECT monitorRect(POINT point)
{
    return monitorInfo(point).rcMonitor;
}

// One capture of an item into a free-threaded pool, and what FrameArrived reported.
class Capture {
public:
    Capture(const Device& device, ComPtr<IGraphicsCaptureItem> captured, INT32 buffers = 2)
        : item(std::move(captured)), poolSize(sizeOf(item.Get()))
    {
        ComPtr<IInspectable> wrapped;
        checkHresult(platform::table().createDirect3D11DeviceFromDXGIDevice(device.dxgiDevice.Get(), &wrapped));
        checkHresult(wrapped.As(&direct3DDevice));
        checkHresult(activationFactory<IDirect3D11CaptureFramePoolStatics2>(framePoolClass)
                         ->CreateFreeThreaded(direct3DDevice.Get(), DirectXPixelFormat_B8G8R8A8UIntNormalized,
                                              buffers, poolSize, &pool));
        const auto handler = makeDelegate<IFrameArrivedHandler>(
            [log = log](IDirect3D11CaptureFramePool*, IInspectable*) {
                log->thread.store(GetCurrentThreadId());
                ++log->arrived;
            });
        EventRegistrationToken token{};
        checkHresult(pool->add_FrameArrived(handler.Get(), &token));
        checkHresult(pool->CreateCaptureSession(item.Get(), &session));
        checkHresult(session->StartCapture());
    }

    ~Capture()
    {
        close(session.Get());
        close(pool.Get());
    }

    int arrived() const { return log->arrived.load(); }

    ComPtr<IDirect3D11CaptureFrame> nextFrame() const
    {
        ComPtr<IDirect3D11CaptureFrame> frame;
        checkHresult(pool->TryGetNextFrame(&frame));
        return frame;
    }

    ComPtr<IDirect3D11CaptureFrame> waitForFrame() const
    {
        ComPtr<IDirect3D11CaptureFrame> frame;
        waitUntil([&] { return (frame = nextFrame()) != nullptr; });
        return frame;
    }

    struct Log {
        std::atomic<int> arrived{0};
        std::atomic<DWORD> thread{0};
    };

    ComPtr<IGraphicsCaptureItem> item;
    SizeInt32 poolSize;
    ComPtr<IDirect3DDevice> direct3DDevice;
    ComPtr<IDirect3D11CaptureFramePool> pool;
    ComPtr<IGraphicsCaptureSession> session;
    std::shared_ptr<Log> log = std::make_shared<Log>();

private:
    static void close(IInspectable* object)
    {
        ComPtr<IClosable> closable;
        if (object && SUCCEEDED(object->QueryInterface(__uuidof(IClosable),
                                                        reinterpret_cast<void**>(closable.GetAddressOf())))) {
            closable->Close();
        }
    }
};

SizeInt32 contentSizeOf(IDirect3D11CaptureFrame* frame)
{
    SizeInt32 size{};
    checkHresult(frame->get_ContentSize(&size));
    return size;
}

SizeInt32 textureSizeOf(IDirect3D11CaptureFrame* frame)
{
    D3D11_TEXTURE2D_DESC description{};
    frameTexture(frame)->GetDesc(&description);
    EXPECT_EQ(description.Format, DXGI_FORMAT_B8G8R8A8_UNORM);
    return {static_cast<INT32>(description.Width), static_cast<INT32>(description.Height)};
}

// Nothing made before this point is still queued.
void drain(const Capture& capture)
{
    testing::waitForVerticalBlanks(2);
    while (capture.nextFrame()) {
    }
}

class CaptureStandIn : public ::testing::Test {
protected:
    testing::StandInsInstalled standIns;
    Device device = createDevice();
};

TEST_F(CaptureStandIn, ItemSizeIsTheExtendedFrameBoundsOrTheMonitor)
{
    const HelperWindow first;
    const HelperWindow second({.rect = RECT{2000, 100, 2500, 400}});
    EXPECT_TRUE(sizeOf(itemForWindow(first.window()).Get()) == sizeOf(extendedFrameBounds(first.window())));
    EXPECT_TRUE(sizeOf(itemForWindow(second.window()).Get()) == sizeOf(RECT{2000, 100, 2500, 400}));
    for (const POINT point : {POINT{0, 0}, POINT{1920, 0}}) {
        EXPECT_TRUE(sizeOf(itemForMonitor(MonitorFromPoint(point, MONITOR_DEFAULTTONULL)).Get())
                    == sizeOf(monitorRect(point)));
    }
}

// After the first frame nothing changes, so nothing comes, until the window does.
TEST_F(CaptureStandIn, MakesFramesOnlyWhenTheWindowChanges)
{
    struct Case {
        const char* name;
        void (*change)(const HelperWindow& window);
    };
    const Case cases[] = {
        {"repaint", [](const HelperWindow& window) { window.repaint(7); }},
        {"resize", [](const HelperWindow& window) { window.resize(500, 300); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperWindow helper;
        ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
        const Capture capture(device, itemForWindow(helper.window()));
        ASSERT_NE(capture.waitForFrame(), nullptr);
        testing::waitForVerticalBlanks(6);
        EXPECT_EQ(capture.arrived(), 1);
        EXPECT_EQ(capture.nextFrame(), nullptr);
        c.change(helper);
        EXPECT_NE(capture.waitForFrame(), nullptr);
    }
}

// A minimised window, or one that reaches far past the screen's left edge (the host
// reads it shifted), cannot be read; once it can again, its content comes as a new frame.
TEST_F(CaptureStandIn, MakesNoFramesWhileTheWindowCannotBeRead)
{
    struct Case {
        const char* name;
        void (*leave)(const HelperWindow& window);
        void (*back)(const HelperWindow& window);
    };
    const Case cases[] = {
        {"minimised", [](const HelperWindow& window) { window.minimize(); },
         [](const HelperWindow& window) { window.restore(); }},
        {"far past the left edge", [](const HelperWindow& window) { window.move(-100, 100); },
         [](const HelperWindow& window) { window.move(100, 100); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperWindow helper;
        ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
        const Capture capture(device, itemForWindow(helper.window()));
        ASSERT_NE(capture.waitForFrame(), nullptr);
        c.leave(helper);
        testing::waitForVerticalBlanks(6);
        EXPECT_EQ(capture.nextFrame(), nullptr);
        c.back(helper);
        EXPECT_NE(capture.waitForFrame(), nullptr);
    }
}

TEST_F(CaptureStandIn, FramesShowTheWindowAsItDrawsItself)
{
    const HelperWindow helper({.patternSeed = 3});
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 3));
    const Capture capture(device, itemForWindow(helper.window()));
    const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
    ASSERT_NE(frame, nullptr);
    const testing::Image image = testing::readTexture(device, frameTexture(frame.Get()).Get());
    const POINT offset = testing::clientOffset(helper.window());
    for (const POINT client : {POINT{0, 0}, POINT{17, 41}, POINT{300, 200}}) {
        EXPECT_EQ(image.at(offset.x + client.x, offset.y + client.y),
                  testing::pixelOf(helper::patternColor(client.x, client.y, 3)));
    }
}

// Windows 11 rounds a captioned window's corners, 8 pixels times its scale, and captures
// the pixels outside the arcs as transparent black; Windows 10's are square, as are a
// popup's. Also run at 144 DPI, where the radius is 12.
struct ArcPoint {
    POINT fromCorner;
    bool outside;
};
constexpr ArcPoint arcPointsAt96Dpi[] = {{{0, 0}, true}, {{1, 1}, true}, {{4, 0}, true}, {{0, 4}, true},
                                         {{2, 2}, false}, {{5, 0}, false}, {{0, 5}, false}};
constexpr ArcPoint arcPointsAt144Dpi[] = {{{0, 0}, true}, {{3, 3}, true}, {{8, 0}, true}, {{0, 8}, true},
                                          {{4, 4}, false}, {{9, 0}, false}, {{0, 9}, false}};

TEST_F(CaptureStandIn, FramesOfCaptionedWindowsHaveRoundedCornersAsWindows11)
{
    using devhost::ActingWindows;
    const struct {
        const char* name;
        ActingWindows acting;
        bool popup;
        bool rounded;
    } cases[] = {
        {"Windows 11, captioned", ActingWindows::windows11, false, true},
        {"Windows 11, popup", ActingWindows::windows11, true, false},
        {"Windows 10, captioned", ActingWindows::windows10, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const testing::ActingAs acting(c.acting);
        const HelperWindow helper({.popup = c.popup});
        ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
        const UINT dpi = GetDpiForWindow(helper.window());
        ASSERT_TRUE(dpi == 96 || dpi == 144) << dpi;
        const Capture capture(device, itemForWindow(helper.window()));
        const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
        ASSERT_NE(frame, nullptr);
        const testing::Image image = testing::readTexture(device, frameTexture(frame.Get()).Get(), true);
        const int right = image.width - 1;
        const int bottom = image.height - 1;
        for (const ArcPoint& p : dpi == 96 ? std::span(arcPointsAt96Dpi) : std::span(arcPointsAt144Dpi)) {
            const LONG x = p.fromCorner.x;
            const LONG y = p.fromCorner.y;
            for (const POINT at :
                 {POINT{x, y}, POINT{right - x, y}, POINT{x, bottom - y}, POINT{right - x, bottom - y}}) {
                SCOPED_TRACE(::testing::Message() << "at (" << at.x << "," << at.y << ")");
                const uint32_t pixel = image.at(at.x, at.y);
                if (c.rounded && p.outside) {
                    EXPECT_EQ(pixel, 0u);
                } else {
                    EXPECT_EQ(pixel >> 24, 0xFFu);
                }
            }
        }
    }
}

class CaptureStandInActingAs : public CaptureStandIn, public ::testing::WithParamInterface<devhost::ActingWindows> {
protected:
    const testing::ActingAs actingAs{GetParam()};
};

// Maximised on the second monitor, the window reaches past it above, on the right and
// onto the first monitor on the left. Windows 10 captures the whole frame bounds, read
// where a monitor shows them and transparent elsewhere; Windows 11 captures the bounds
// clipped to the monitor's work area.
TEST_P(CaptureStandInActingAs, AMaximisedWindowReachingPastItsMonitorIsCapturedAsThatWindowsDoes)
{
    const bool windows11 = GetParam() == devhost::ActingWindows::windows11;
    const HelperWindow helper({.rect = RECT{2000, 100, 2640, 580}});
    helper.maximize();
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const RECT bounds = extendedFrameBounds(helper.window());
    const MONITORINFO monitor = monitorInfo({1920, 0});
    ASSERT_LT(bounds.top, monitor.rcMonitor.top);
    ASSERT_LT(bounds.left, monitor.rcMonitor.left);
    RECT captured = bounds;
    if (windows11) {
        IntersectRect(&captured, &bounds, &monitor.rcWork);
    }
    const Capture capture(device, itemForWindow(helper.window()));
    EXPECT_TRUE(sizeOf(capture.item.Get()) == sizeOf(bounds));
    const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(contentSizeOf(frame.Get()) == sizeOf(captured));
    const testing::Image image = testing::readTexture(device, frameTexture(frame.Get()).Get());
    const RECT client = testing::clientOnScreen(helper.window());
    struct Expected {
        const char* name;
        POINT screen;
        std::optional<POINT> client; // the pattern's pixel shown there, or transparent black
    };
    std::vector<Expected> expected{
        {"first client pixel", {client.left, client.top}, POINT{0, 0}},
        {"last client pixel", {client.right - 1, client.bottom - 1},
         POINT{client.right - 1 - client.left, client.bottom - 1 - client.top}},
    };
    if (!windows11) {
        expected.push_back({"above the monitor", {client.left + 10, bounds.top}, std::nullopt});
    }
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.name);
        const uint32_t pixel = image.at(e.screen.x - captured.left, e.screen.y - captured.top);
        EXPECT_EQ(pixel, e.client ? testing::pixelOf(helper::patternColor(e.client->x, e.client->y, 0)) : 0u);
    }
}

INSTANTIATE_TEST_SUITE_P(ActingAs, CaptureStandInActingAs,
                         ::testing::Values(devhost::ActingWindows::windows10, devhost::ActingWindows::windows11),
                         testing::actingWindowsName);

TEST_F(CaptureStandIn, HeldFramesKeepTheirBuffersAndClosingOneResumesDelivery)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const Capture capture(device, itemForWindow(helper.window()));
    const ComPtr<IDirect3D11CaptureFrame> first = capture.waitForFrame();
    ASSERT_NE(first, nullptr);
    const ComPtr<ID3D11Texture2D> firstTexture = frameTexture(first.Get());
    helper.repaint(1);
    const ComPtr<IDirect3D11CaptureFrame> second = capture.waitForFrame();
    ASSERT_NE(second, nullptr);
    EXPECT_NE(frameTexture(second.Get()).Get(), firstTexture.Get());

    helper.repaint(2);
    testing::waitForVerticalBlanks(6);
    EXPECT_EQ(capture.nextFrame(), nullptr);
    EXPECT_EQ(capture.arrived(), 2);

    // The buffer given back is written again: its texture now shows the new pattern.
    close(first.Get());
    const ComPtr<IDirect3D11CaptureFrame> third = capture.waitForFrame();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(waitUntil([&] { return capture.arrived() == 3; }));
    EXPECT_EQ(frameTexture(third.Get()).Get(), firstTexture.Get());
    const POINT offset = testing::clientOffset(helper.window());
    EXPECT_EQ(testing::readTexture(device, firstTexture.Get()).at(offset.x, offset.y),
              testing::pixelOf(helper::patternColor(0, 0, 2)));
}

TEST_F(CaptureStandIn, ContentSizeFollowsTheWindowWhileTheTextureKeepsThePoolSizeUntilRecreate)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const Capture capture(device, itemForWindow(helper.window()));
    ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(contentSizeOf(frame.Get()) == capture.poolSize);
    EXPECT_TRUE(textureSizeOf(frame.Get()) == capture.poolSize);
    frame.Reset();

    helper.resize(500, 300);
    const SizeInt32 resized{500, 300};
    frame = capture.waitForFrame();
    ASSERT_NE(frame, nullptr);
    EXPECT_TRUE(sizeOf(capture.item.Get()) == resized);
    EXPECT_TRUE(contentSizeOf(frame.Get()) == resized);
    EXPECT_TRUE(textureSizeOf(frame.Get()) == capture.poolSize);
    frame.Reset();

    // The window no longer changes: the frames that follow come of the recreation alone.
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    drain(capture);
    checkHresult(capture.pool->Recreate(capture.direct3DDevice.Get(), DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                        resized));
    // The first still has a texture of the old size, as during a live resize; the next fits.
    for (const SizeInt32 texture : {capture.poolSize, resized}) {
        frame = capture.waitForFrame();
        ASSERT_NE(frame, nullptr);
        EXPECT_TRUE(contentSizeOf(frame.Get()) == resized);
        EXPECT_TRUE(textureSizeOf(frame.Get()) == texture);
        frame.Reset();
    }
    testing::waitForVerticalBlanks(3);
    EXPECT_EQ(capture.nextFrame(), nullptr);
}

ULONG referencesOf(IUnknown* object)
{
    object->AddRef();
    return object->Release();
}

// Under Wine a device or a written texture released last on a capturing thread keeps its
// memory; the closing thread lets go of all the pool holds, also while frames are made.
TEST_F(CaptureStandIn, ClosingThePoolLetsGoOfTheDeviceAndItsTexturesOnTheClosingThread)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const ULONG before = referencesOf(device.device.Get());
    for (uint32_t seed = 1; seed <= 5; ++seed) {
        Capture capture(device, itemForWindow(helper.window()));
        ASSERT_NE(frameTexture(capture.waitForFrame().Get()), nullptr);
        helper.repaint(seed); // the next frame is being made as the pool closes
        close(capture.session.Get());
        close(capture.pool.Get());
        capture.direct3DDevice.Reset();
        EXPECT_EQ(referencesOf(device.device.Get()), before) << "round " << seed;
    }
}

// The transitional frame's texture of the old size does not go back to the pool, which
// would let go of it later on a capturing thread.
TEST_F(CaptureStandIn, ATextureOfTheOldSizeIsLetGoOfWhereItsFrameIsReleased)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const Capture capture(device, itemForWindow(helper.window()));
    ASSERT_NE(capture.waitForFrame(), nullptr);
    drain(capture);
    const SizeInt32 resized{capture.poolSize.Width - 40, capture.poolSize.Height - 30};
    checkHresult(capture.pool->Recreate(capture.direct3DDevice.Get(), DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                        resized));
    ComPtr<IDirect3D11CaptureFrame> transitional = capture.waitForFrame();
    ASSERT_NE(transitional, nullptr);
    const ComPtr<ID3D11Texture2D> oldTexture = frameTexture(transitional.Get());
    ASSERT_TRUE(textureSizeOf(transitional.Get()) == capture.poolSize);
    transitional.Reset();
    EXPECT_EQ(referencesOf(oldTexture.Get()), 1u);
}

TEST_F(CaptureStandIn, ClosedIsRaisedWhenTheWindowIsDestroyed)
{
    const HelperWindow helper;
    const ComPtr<IGraphicsCaptureItem> item = itemForWindow(helper.window());
    const auto closed = std::make_shared<std::atomic<int>>(0);
    const auto handler = makeDelegate<IClosedHandler>([closed](IGraphicsCaptureItem*, IInspectable*) { ++*closed; });
    EventRegistrationToken token{};
    checkHresult(item->add_Closed(handler.Get(), &token));
    testing::waitForVerticalBlanks(2);
    EXPECT_EQ(closed->load(), 0);
    helper.close();
    EXPECT_TRUE(waitUntil([&] { return closed->load() == 1; }));
}

TEST_F(CaptureStandIn, FrameArrivedRunsOnAThreadOfEachSessionsOwn)
{
    const HelperWindow first;
    const HelperWindow second({.rect = RECT{800, 100, 1200, 400}});
    const Capture captures[] = {{device, itemForWindow(first.window())}, {device, itemForWindow(second.window())}};
    for (const Capture& capture : captures) {
        ASSERT_TRUE(waitUntil([&] { return capture.arrived() > 0; }));
        EXPECT_NE(capture.log->thread.load(), GetCurrentThreadId());
    }
    EXPECT_NE(captures[0].log->thread.load(), captures[1].log->thread.load());
}

// The stamp is the vertical blank at which the frame's content was read, which lies
// between the blank before the repaint and the frame's arrival.
TEST_F(CaptureStandIn, SystemRelativeTimeIsTheVerticalBlankTheFrameWasMadeAt)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const Capture capture(device, itemForWindow(helper.window()));
    ASSERT_NE(capture.waitForFrame(), nullptr);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const int64_t interval = frequency.QuadPart / devhost::refreshRate + 1;
    int64_t times[2]{};
    for (uint32_t seed : {1u, 2u}) {
        SCOPED_TRACE(seed);
        drain(capture);
        const int64_t before = devhost::counterNow();
        helper.repaint(seed);
        const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
        const int64_t after = devhost::counterNow();
        ASSERT_NE(frame, nullptr);
        TimeSpan time{};
        checkHresult(frame->get_SystemRelativeTime(&time));
        bool onABlank = false;
        // The last blank at or before `before` is the first after one interval earlier.
        for (int64_t blank = devhost::verticalBlankAfter(before - interval); blank <= after;
             blank = devhost::verticalBlankAfter(blank)) {
            onABlank = onABlank || devhost::counterTo100ns(blank) == time.Duration;
        }
        EXPECT_TRUE(onABlank) << time.Duration;
        times[seed - 1] = time.Duration;
    }
    EXPECT_GT(times[1], times[0]);
}

// A hidden window of this process, filled with one colour and excluded from capture.
HWND createExcludedWindow(const RECT& rect)
{
    static const ATOM windowClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hbrBackground = CreateSolidBrush(RGB(255, 0, 255));
        description.lpszClassName = L"OrvalinTestExcluded";
        return RegisterClassW(&description);
    }();
    const HWND window = CreateWindowExW(WS_EX_TOOLWINDOW, MAKEINTATOM(windowClass), L"", WS_POPUP,
                                        rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    checkWin32(platform::table().setWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE));
    return window;
}

// The capture of the monitor with an excluded window on it comes to equal the screen
// as it was before that window was shown.
TEST_F(CaptureStandIn, MonitorCaptureLeavesExcludedWindowsOutAndMatchesTheScreenWithoutThem)
{
    const POINT origin{1920, 0};
    const RECT monitor = monitorRect(origin);
    const HelperWindow helper({.rect = RECT{2000, 100, 2640, 580}, .popup = true});
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const HWND excluded = createExcludedWindow(RECT{2200, 200, 2500, 400});
    const Capture capture(device, itemForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL)));
    // Without the border round the monitor, which the screen would show and the capture not.
    ComPtr<IGraphicsCaptureSession3> border;
    checkHresult(capture.session.As(&border));
    checkHresult(border->put_IsBorderRequired(false));
    testing::Image captured;
    const auto takeLatestFrame = [&] {
        while (const ComPtr<IDirect3D11CaptureFrame> frame = capture.nextFrame()) {
            captured = testing::readTexture(device, frameTexture(frame.Get()).Get());
        }
    };
    // The display takes a moment to drop what earlier programs left on it: the screen
    // is the reference once the capture and it agree.
    testing::Image withoutIt;
    ASSERT_TRUE(waitUntil([&] {
        takeLatestFrame();
        withoutIt = testing::screenshot(monitor);
        return captured.pixels == withoutIt.pixels;
    }));

    ShowWindow(excluded, SW_SHOWNOACTIVATE);
    const POINT inside{2300 - monitor.left, 300 - monitor.top};
    ASSERT_TRUE(waitUntil([&] {
        return testing::screenshot(monitor).at(inside.x, inside.y) == testing::pixelOf(RGB(255, 0, 255));
    }));
    testing::waitForVerticalBlanks(10); // a frame with the window in it would have come
    takeLatestFrame();
    EXPECT_TRUE(captured.pixels == withoutIt.pixels);
    EXPECT_EQ(captured.at(inside.x, inside.y), withoutIt.at(inside.x, inside.y));
    EXPECT_EQ(testing::screenshot(monitor).at(inside.x, inside.y), testing::pixelOf(RGB(255, 0, 255)));
    DestroyWindow(excluded);
}

template <typename Setting>
ComPtr<Setting> settingOf(IGraphicsCaptureSession* session)
{
    ComPtr<Setting> setting;
    checkHresult(session->QueryInterface(__uuidof(Setting), reinterpret_cast<void**>(setting.GetAddressOf())));
    return setting;
}

void requireBorder(IGraphicsCaptureSession* session, bool required)
{
    checkHresult(settingOf<IGraphicsCaptureSession3>(session)->put_IsBorderRequired(required));
}

// Windows 11 has both settings, the border required and no interval at first; Windows 10 has neither.
TEST_F(CaptureStandIn, HasTheBorderAndIntervalSettingsAsWindows11Only)
{
    const HelperWindow helper;
    for (const devhost::ActingWindows windows : {devhost::ActingWindows::windows10, devhost::ActingWindows::windows11}) {
        const testing::ActingAs acting(windows);
        SCOPED_TRACE(testing::actingWindowsName({windows, 0}));
        const Capture capture(device, itemForWindow(helper.window()));
        ComPtr<IGraphicsCaptureSession3> border;
        ComPtr<IGraphicsCaptureSession5> interval;
        const HRESULT expected = windows == devhost::ActingWindows::windows11 ? S_OK : E_NOINTERFACE;
        EXPECT_EQ(capture.session.As(&border), expected);
        EXPECT_EQ(capture.session.As(&interval), expected);
        if (border && interval) {
            boolean required = false;
            checkHresult(border->get_IsBorderRequired(&required));
            EXPECT_TRUE(required);
            TimeSpan least{-1};
            checkHresult(interval->get_MinUpdateInterval(&least));
            EXPECT_EQ(least.Duration, 0);
        }
    }
}

// Round the window while the session captures with the border required, following it;
// a click on it reaches the window; it goes when the setting turns false or the session
// closes. A window with no frame shows that the click lands on the window's own pixels.
TEST_F(CaptureStandIn, BorderIsOnTheScreenWhileTheSessionCapturesWithItRequired)
{
    const HelperWindow helper({.popup = true});
    const HelperWindow other({.rect = RECT{2000, 100, 2640, 580}});
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    auto capture = std::make_unique<Capture>(device, itemForWindow(helper.window()));
    const auto bounds = [&] { return windowRect(helper.window()); };
    EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(bounds()); }))
        << testing::describeCaptureBorder(bounds());
    helper.move(300, 250);
    EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(bounds()); }))
        << testing::describeCaptureBorder(bounds());

    for (const HWND window : {other.window(), helper.window()}) {
        const RECT area = bounds();
        ASSERT_TRUE(testing::movePointer(window == helper.window() ? POINT{area.left + 1, (area.top + area.bottom) / 2}
                                                                   : POINT{2320, 340}));
        testing::pressLeftButton();
        testing::releaseLeftButton();
        EXPECT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }));
    }

    requireBorder(capture->session.Get(), false);
    EXPECT_TRUE(waitUntil([&] { return testing::showsNoCaptureBorderPixel(bounds()); }))
        << testing::describeCaptureBorder(bounds());
    requireBorder(capture->session.Get(), true);
    EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(bounds()); }))
        << testing::describeCaptureBorder(bounds());
    capture.reset();
    EXPECT_TRUE(waitUntil([&] { return testing::showsNoCaptureBorderPixel(bounds()); }))
        << testing::describeCaptureBorder(bounds());
}

// The system draws it over the window's picture: above a window excluded from capture
// that covers the window directly above it, which stays directly above the window.
TEST_F(CaptureStandIn, BorderLiesAboveWindowsExcludedFromCaptureDirectlyAboveTheWindow)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const RECT bounds = windowRect(helper.window());
    const HWND excluded = createExcludedWindow(bounds);
    const HWND above = GetWindow(helper.window(), GW_HWNDPREV);
    SetWindowPos(excluded, above ? above : HWND_TOP, 0, 0, 0, 0,
                 SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_EQ(GetWindow(excluded, GW_HWNDNEXT), helper.window());
    {
        const Capture capture(device, itemForWindow(helper.window()));
        EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(bounds); }))
            << testing::describeCaptureBorder(bounds);
        EXPECT_EQ(GetWindow(excluded, GW_HWNDNEXT), helper.window());
    }
    DestroyWindow(excluded);
}

// Round a monitor on the screen, and not in its capture.
TEST_F(CaptureStandIn, MonitorBorderIsOnTheScreenButNotInTheCapture)
{
    const POINT origin{1920, 0};
    const RECT monitor = monitorRect(origin);
    const Capture capture(device, itemForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL)));
    EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(monitor); }))
        << testing::describeCaptureBorder(monitor);
    // The border was shown before the capture started, so before this frame was made.
    const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
    ASSERT_NE(frame, nullptr);
    const testing::Image image = testing::readTexture(device, frameTexture(frame.Get()).Get());
    const uint32_t border = testing::pixelOf(devhost::captureBorderColour);
    const int middleX = image.width / 2;
    const int middleY = image.height / 2;
    for (const POINT edge : {POINT{middleX, 0}, POINT{middleX, image.height - 1}, POINT{0, middleY},
                             POINT{image.width - 1, middleY}, POINT{1, 1}}) {
        EXPECT_NE(image.at(edge.x, edge.y), border) << edge.x << "," << edge.y;
    }
}

// Repainted without a pause, the window has new content at every vertical blank.
class Repainting {
public:
    explicit Repainting(const HelperWindow& helper)
        : thread_([this, &helper] {
              for (uint32_t seed = 1; running_.load(); ++seed) {
                  helper.repaint(seed);
              }
          })
    {
    }
    ~Repainting()
    {
        running_.store(false);
        thread_.join();
    }
    Repainting(const Repainting&) = delete;
    Repainting& operator=(const Repainting&) = delete;

private:
    std::atomic<bool> running_{true};
    std::thread thread_;
};

// As 24H2: 20 ms at least unless the session asks for 1 ms or more, then what it asks.
TEST_F(CaptureStandIn, FramesComeNoCloserThanTheLeastTimeBetweenThem)
{
    struct Case {
        const char* name;
        std::optional<INT64> asked; // 100-ns units
        INT64 leastGap;
    };
    const Case cases[] = {
        {"default", std::nullopt, 200'000},
        {"under 1 ms", 9'999, 200'000},
        {"50 ms", 500'000, 500'000},
    };
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const Repainting repainting(helper);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Capture capture(device, itemForWindow(helper.window()));
        if (c.asked) {
            checkHresult(settingOf<IGraphicsCaptureSession5>(capture.session.Get())->put_MinUpdateInterval({*c.asked}));
            drain(capture);
        }
        std::optional<INT64> last;
        for (int i = 0; i < 12; ++i) {
            const ComPtr<IDirect3D11CaptureFrame> frame = capture.waitForFrame();
            ASSERT_NE(frame, nullptr);
            TimeSpan time{};
            checkHresult(frame->get_SystemRelativeTime(&time));
            if (last) {
                EXPECT_GE(time.Duration - *last, c.leastGap) << "frame " << i;
            }
            last = time.Duration;
        }
    }
}

// A window of another virtual desktop is neither on the screen nor in a monitor's capture.
TEST_F(CaptureStandIn, MonitorCaptureLeavesOutTheWindowsOfAnotherVirtualDesktop)
{
    const POINT origin{1920, 0};
    const RECT monitor = monitorRect(origin);
    const testing::Image withoutIt = testing::screenshot(monitor);
    const HelperWindow helper({.rect = RECT{2000, 100, 2640, 580}, .popup = true});
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    ASSERT_TRUE(waitUntil([&] { return testing::screenshot(monitor).pixels != withoutIt.pixels; }));

    devhost::moveToVirtualDesktop(helper.window(), 1);
    ASSERT_TRUE(waitUntil([&] { return testing::screenshot(monitor).pixels == withoutIt.pixels; }));
    const Capture capture(device, itemForMonitor(MonitorFromPoint(origin, MONITOR_DEFAULTTONULL)));
    testing::Image captured;
    EXPECT_TRUE(waitUntil([&] {
        const ComPtr<IDirect3D11CaptureFrame> frame = capture.nextFrame();
        if (frame) {
            captured = testing::readTexture(device, frameTexture(frame.Get()).Get());
        }
        return captured.pixels == withoutIt.pixels;
    }));
}

// The display's monitors change; later tests see the usual two again.
class CaptureStandInOnChangingMonitors : public CaptureStandIn {
protected:
    void TearDown() override { EXPECT_TRUE(testing::restoreUsualMonitors()); }
};

// As Windows' capture of a display: it follows the display's mode, and it is closed
// when the display leaves the desktop, after which no frame comes.
TEST_F(CaptureStandInOnChangingMonitors, MonitorItemFollowsItsMonitorAndClosesWhenItLeaves)
{
    const RECT primary = testing::usualMonitors.front();
    const Capture capture(device, itemForMonitor(MonitorFromPoint({1920, 0}, MONITOR_DEFAULTTONULL)));
    const auto closed = std::make_shared<std::atomic<int>>(0);
    const auto handler = makeDelegate<IClosedHandler>([closed](IGraphicsCaptureItem*, IInspectable*) { ++*closed; });
    EventRegistrationToken token{};
    checkHresult(capture.item->add_Closed(handler.Get(), &token));
    ASSERT_NE(capture.waitForFrame(), nullptr);

    ASSERT_TRUE(testing::setMonitorLayout({primary, {1920, 0, 3520, 1024}}));
    EXPECT_TRUE(waitUntil([&] { return sizeOf(capture.item.Get()) == SizeInt32{1600, 1024}; }));
    EXPECT_TRUE(waitUntil([&] {
        const ComPtr<IDirect3D11CaptureFrame> frame = capture.nextFrame();
        return frame && contentSizeOf(frame.Get()) == SizeInt32{1600, 1024};
    }));
    EXPECT_EQ(closed->load(), 0);

    ASSERT_TRUE(testing::setMonitorLayout({primary}));
    EXPECT_TRUE(waitUntil([&] { return closed->load() == 1; }));
    drain(capture);
    const int arrived = capture.arrived();
    testing::waitForVerticalBlanks(5);
    EXPECT_EQ(capture.arrived(), arrived);
    EXPECT_EQ(capture.nextFrame(), nullptr);
}

} // namespace
} // namespace orvalin
