// One capture session: what wakes the worker, and how it comes apart.

#include "capture/session.h"
#include "devhost/faults.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <utility>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using devhost::EntryPoint;
using devhost::Repeat;
using testing::HelperWindow;
using testing::waitUntil;

Options windowTarget(HWND window)
{
    Options options;
    options.window = window;
    return options;
}

bool signalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

ComPtr<winrt::IDirect3D11CaptureFrame> nextFrame(winrt::IDirect3D11CaptureFramePool* pool)
{
    ComPtr<winrt::IDirect3D11CaptureFrame> frame;
    checkHresult(pool->TryGetNextFrame(&frame));
    return frame;
}

// What stays reachable after a session is gone, to see what its destruction did.
struct Remains {
    explicit Remains(const LiveCapture& capture)
        : wake(capture.wake), item(capture.item), framePool(capture.framePool), session(capture.session)
    {
    }

    // The handlers held the only other references to the wake record.
    bool handlersReleased() const { return wake.expired(); }
    bool poolClosed() const
    {
        ComPtr<winrt::IDirect3D11CaptureFrame> frame;
        return framePool->TryGetNextFrame(&frame) == static_cast<HRESULT>(0x80000013); // RO_E_CLOSED
    }
    bool sessionClosed() const { return session->StartCapture() == static_cast<HRESULT>(0x80000013); }

    std::weak_ptr<Wake> wake;
    ComPtr<winrt::IGraphicsCaptureItem> item;
    ComPtr<winrt::IDirect3D11CaptureFramePool> framePool;
    ComPtr<winrt::IGraphicsCaptureSession> session;
};

class LiveCaptureTest : public ::testing::Test {
protected:
    testing::StandInsInstalled standIns;
    Device device = createDevice();
};

TEST_F(LiveCaptureTest, IsCapturingWithoutTheCursorOnceConstructed)
{
    const HelperWindow helper;
    const LiveCapture capture(device, windowTarget(helper.window()));
    EXPECT_TRUE(waitUntil([&] { return signalled(capture.wake->event.get()); }));
    EXPECT_NE(nextFrame(capture.framePool.Get()), nullptr);
    EXPECT_FALSE(capture.wake->closed.load());
    ComPtr<winrt::IGraphicsCaptureSession2> cursorSetting;
    checkHresult(capture.session.As(&cursorSetting));
    boolean cursorCaptured = true;
    checkHresult(cursorSetting->get_IsCursorCaptureEnabled(&cursorCaptured));
    EXPECT_FALSE(cursorCaptured);
}

// Before the start: no border, and frames at the display's rate; a setting that fails
// leaves the other set and the capture going.
TEST_F(LiveCaptureTest, AsksForNoBorderAndTheDisplaysRateWhateverFails)
{
    struct Case {
        const char* name;
        std::optional<EntryPoint> failing;
    };
    const Case cases[] = {
        {"both set", std::nullopt},
        {"border setting fails", EntryPoint::SetBorderRequired},
        {"interval setting fails", EntryPoint::SetMinUpdateInterval},
    };
    const HelperWindow helper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.failing) {
            devhost::injectFault(*c.failing, static_cast<uint32_t>(E_ACCESSDENIED), Repeat::Always);
        }
        const LiveCapture capture(device, windowTarget(helper.window()));
        devhost::clearFaults();
        EXPECT_TRUE(waitUntil([&] { return nextFrame(capture.framePool.Get()) != nullptr; }));
        ComPtr<winrt::IGraphicsCaptureSession3> border;
        checkHresult(capture.session.As(&border));
        boolean required = false;
        checkHresult(border->get_IsBorderRequired(&required));
        EXPECT_EQ(required != 0, c.failing == EntryPoint::SetBorderRequired);
        ComPtr<winrt::IGraphicsCaptureSession5> interval;
        checkHresult(capture.session.As(&interval));
        winrt::TimeSpan least{};
        checkHresult(interval->get_MinUpdateInterval(&least));
        EXPECT_EQ(least.Duration, c.failing == EntryPoint::SetMinUpdateInterval ? 0 : 10'000);
    }
}

TEST_F(LiveCaptureTest, ClosingTheTargetWindowSetsClosedAndTheEvent)
{
    const HelperWindow helper;
    const LiveCapture capture(device, windowTarget(helper.window()));
    ASSERT_TRUE(waitUntil([&] { return signalled(capture.wake->event.get()); }));
    helper.close();
    // A frame of the window's last paint may set the event first: wait for the flag.
    EXPECT_TRUE(waitUntil([&] { return capture.wake->closed.load(); }));
    EXPECT_TRUE(waitUntil([&] { return signalled(capture.wake->event.get()); }));
}

// The pool has two buffers and the event resets itself: frames that come while the
// worker is busy wake it once, and no more than two wait for it.
// The worker keeps the frame it shows; two more buffers stay for the capture.
TEST_F(LiveCaptureTest, FramesWhileTheWorkerIsBusyCostOneWakeUpAndAtMostTwoWaitBesideTheShownOne)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    const LiveCapture capture(device, windowTarget(helper.window()));
    ASSERT_TRUE(waitUntil([&] { return signalled(capture.wake->event.get()); }));
    const ComPtr<winrt::IDirect3D11CaptureFrame> shown = nextFrame(capture.framePool.Get());
    ASSERT_NE(shown, nullptr);
    for (const uint32_t seed : {1u, 2u, 3u}) {
        helper.repaint(seed);
        testing::waitForVerticalBlanks(3);
    }
    EXPECT_TRUE(signalled(capture.wake->event.get()));
    EXPECT_FALSE(signalled(capture.wake->event.get()));
    EXPECT_NE(nextFrame(capture.framePool.Get()), nullptr);
    EXPECT_NE(nextFrame(capture.framePool.Get()), nullptr);
    EXPECT_EQ(nextFrame(capture.framePool.Get()), nullptr);
}

TEST_F(LiveCaptureTest, RecreatedPoolDeliversFramesOfTheNewSize)
{
    const HelperWindow helper;
    LiveCapture capture(device, windowTarget(helper.window()));
    ASSERT_TRUE(waitUntil([&] { return nextFrame(capture.framePool.Get()) != nullptr; }));
    capture.recreatePool({320, 200});
    EXPECT_EQ(capture.poolSize.Width, 320);
    EXPECT_EQ(capture.poolSize.Height, 200);
    // Frames of the old size may come first: queued before, or the first one after it,
    // as during a live resize. Then one of the new size comes.
    const std::pair<INT32, INT32> oldSize{640, 480};
    const std::pair<INT32, INT32> newSize{320, 200};
    std::pair<INT32, INT32> size{};
    EXPECT_TRUE(waitUntil([&] {
        const ComPtr<winrt::IDirect3D11CaptureFrame> frame = nextFrame(capture.framePool.Get());
        if (!frame) {
            return false;
        }
        ComPtr<winrt::IDirect3DSurface> surface;
        checkHresult(frame->get_Surface(&surface));
        winrt::Direct3DSurfaceDescription description{};
        checkHresult(surface->get_Description(&description));
        size = {description.Width, description.Height};
        EXPECT_TRUE(size == oldSize || size == newSize) << size.first << "x" << size.second;
        return size == newSize;
    }));
    EXPECT_EQ(size, newSize);
}

TEST_F(LiveCaptureTest, DestructionRevokesClosesAndReleasesWhateverFails)
{
    struct Case {
        const char* name;
        bool itemClosedFirst;
        bool sessionCloseFails;
        bool poolCloseFails;
    };
    const Case cases[] = {
        {"open item", false, false, false},
        {"item already closed", true, false, false},
        {"session Close fails", false, true, false},
        {"pool Close fails", false, false, true},
        {"both fail", false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperWindow helper;
        auto capture = std::make_unique<LiveCapture>(device, windowTarget(helper.window()));
        const Remains remains(*capture);
        if (c.itemClosedFirst) {
            helper.close();
            ASSERT_TRUE(waitUntil([&] { return capture->wake->closed.load(); }));
        }
        if (c.sessionCloseFails) {
            devhost::injectFault(EntryPoint::SessionClose, static_cast<uint32_t>(E_FAIL), Repeat::Always);
        }
        if (c.poolCloseFails) {
            devhost::injectFault(EntryPoint::PoolClose, static_cast<uint32_t>(E_FAIL), Repeat::Always);
        }
        EXPECT_NO_THROW(capture.reset());
        devhost::clearFaults();
        // A Closed event still being raised holds its handler until it returns.
        EXPECT_TRUE(waitUntil([&] { return remains.handlersReleased(); }));
        EXPECT_EQ(remains.sessionClosed(), !c.sessionCloseFails);
        EXPECT_EQ(remains.poolClosed(), !c.poolCloseFails);
    }
}

TEST_F(LiveCaptureTest, FailsWithTheHresultOfTheFailingCall)
{
    struct Case {
        const char* name;
        EntryPoint entry;
        HRESULT code;
    };
    const Case cases[] = {
        {"item", EntryPoint::CreateForWindow, E_ACCESSDENIED},
        {"device", EntryPoint::CreateDirect3D11DeviceFromDXGIDevice, DXGI_ERROR_DEVICE_REMOVED},
        {"pool", EntryPoint::CreateFreeThreaded, E_INVALIDARG},
        {"Closed", EntryPoint::AddClosed, E_UNEXPECTED},
        {"session", EntryPoint::CreateCaptureSession, E_NOTIMPL},
        {"cursor", EntryPoint::SetCursorCapture, E_NOINTERFACE},
        {"start", EntryPoint::StartCapture, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)},
    };
    const HelperWindow helper;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devhost::injectFault(c.entry, static_cast<uint32_t>(c.code));
        try {
            LiveCapture capture(device, windowTarget(helper.window()));
            ADD_FAILURE() << "constructed";
        } catch (const hresult_error& error) {
            EXPECT_EQ(error.code(), c.code);
        }
        devhost::clearFaults();
    }
}

TEST_F(LiveCaptureTest, WithoutGraphicsCaptureSupportConstructionFailsBeforeAnyItemIsMade)
{
    const HelperWindow helper;
    platform::install(platform::systemTable());
    try {
        LiveCapture capture(device, windowTarget(helper.window()));
        ADD_FAILURE() << "constructed";
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code(), REGDB_E_CLASSNOTREG);
    }
}

} // namespace
} // namespace orvalin
