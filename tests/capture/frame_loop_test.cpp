// The frame loop as a worker runs it, on the stand-ins, over a window of another
// process: what the overlay shows on screen, where it is, and how the loop ends.

#include "capture/worker.h"

#include "capture/frame_loop_clock.h"
#include "capture/worker_steps.h"
#include "devhost/device_loss.h"
#include "devhost/devhost.h"
#include "devhost/capture_border.h"
#include "devhost/faults.h"
#include "devhost/virtual_desktops.h"

#include "base/diagnostics.h"
#include "base/errors.h"
#include "capture/overlay.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/acting_windows.h"
#include "tests/support/capture_border.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/output.h"
#include "tests/support/process.h"
#include "tests/support/recording_device.h"
#include "tests/support/window_image.h"
#include "tests/support/wait.h"

#include <dwmapi.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace orvalin {
namespace {

using testing::windowRect;
using testing::clientOnScreen;
using testing::HelperWindow;
using testing::HelperWindowOptions;
using testing::waitUntil;

constexpr EffectValues inverted{.invert = true, .dimming = false, .tint = false, .dimLevel = 50, .tintAmount = 0,
                                .tintColor = defaultTintColor};
constexpr EffectValues halfDimmed{.invert = false, .dimming = true, .tint = false, .dimLevel = 50, .tintAmount = 0,
                                  .tintColor = defaultTintColor};
constexpr EffectValues allOff{.invert = false, .dimming = false, .tint = false, .dimLevel = 50, .tintAmount = 0,
                              .tintColor = defaultTintColor};

struct Effect {
    uint32_t (*apply)(uint32_t pixel);
    int tolerance; // the dim pass rounds halves either way
};
constexpr Effect inversion{[](uint32_t p) { return p ^ 0xFFFFFFu; }, 0};
constexpr Effect halving{[](uint32_t p) { return (p >> 1) & 0x7F7F7Fu; }, 1};
constexpr Effect unchanged{[](uint32_t p) { return p; }, 0};

RECT grown(RECT rect, int by)
{
    InflateRect(&rect, by, by);
    return rect;
}

std::string describe(const RECT& r)
{
    char text[64];
    std::snprintf(text, sizeof text, "(%ld,%ld)-(%ld,%ld)", r.left, r.top, r.right, r.bottom);
    return text;
}

size_t occurrences(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

// The first pixel of `image`, which shows the screen from `at`, that is not the effect
// over the helper's pattern, or an empty text; `origin` is the screen point of the
// pattern's (0, 0).
std::string patternMismatch(const testing::Image& image, POINT at, POINT origin, uint32_t seed, const Effect& effect)
{
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const int px = at.x + x - origin.x;
            const int py = at.y + y - origin.y;
            const uint32_t expected = effect.apply(testing::pixelOf(helper::patternColor(px, py, seed)));
            if (testing::channelDistance(image.at(x, y), expected) > effect.tolerance) {
                char text[96];
                std::snprintf(text, sizeof text, "at pattern (%d,%d) #%06X instead of #%06X", px, py, image.at(x, y),
                              expected);
                return text;
            }
        }
    }
    return {};
}

std::string screenMismatch(const RECT& area, POINT origin, uint32_t seed, const Effect& effect)
{
    return patternMismatch(testing::screenshot(area), {area.left, area.top}, origin, seed, effect);
}

// A millisecond clock that stands still until the test moves it; it counts its reads,
// so that a test knows the loop has looked at it again.
struct TestClock {
    std::atomic<ULONGLONG> now{1000};
    std::atomic<int> reads{0};
} testClock;

ULONGLONG testTickCount()
{
    ++testClock.reads;
    return testClock.now.load();
}

void runFrameLoopOnTestClock(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                             HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                             CaptureRestart& restart)
{
    runFrameLoopWithClock(device, pipeline, options, stopEvent, wakeEvent, displayEvent, sharedEffects, mainWindow,
                          restart, LoopClock{.tickCount = testTickCount});
}

// Nothing but the events it waits for wakes this loop.
void runFrameLoopWithoutPoll(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                             HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                             CaptureRestart& restart)
{
    runFrameLoopWithClock(device, pipeline, options, stopEvent, wakeEvent, displayEvent, sharedEffects, mainWindow,
                          restart, LoopClock{.windowPollMs = INFINITE});
}

// While set, the frame reads as it was before the window moved by this much, as a read
// of the frame before a move and of the client after it gives; the reads are counted.
std::atomic<int> frameLagsBy{0};
std::atomic<int> frameReads{0};

HRESULT WINAPI laggingFrameBounds(HWND window, DWORD attribute, void* value, DWORD size)
{
    const HRESULT result = devhost::dwmGetWindowAttribute(window, attribute, value, size);
    if (SUCCEEDED(result) && attribute == DWMWA_EXTENDED_FRAME_BOUNDS) {
        const int lag = frameLagsBy.load();
        OffsetRect(static_cast<RECT*>(value), -lag, -lag);
        ++frameReads;
    }
    return result;
}

// What the worker's device made, seen through a recording wrapper.
std::shared_ptr<testing::DeviceRecord> workerRecord;

Device recordedWorkerDevice()
{
    Device device = createDevice();
    device.device = testing::recordingDevice(device.device, workerRecord);
    return device;
}

class FrameLoop : public ::testing::Test {
protected:
    FrameLoop() { settings.values = inverted; }

    void TearDown() override
    {
        if (worker.joinable()) {
            SetEvent(stopEvent.get());
            worker.join();
        }
        output.stop();
        diagnosticsEnabled = false;
        if (HasFailure()) {
            // gtest's own failure lines went into the captured stream too.
            std::fputs(output.text().c_str(), stderr);
        }
    }

    void start(HWND window, RECT region = {})
    {
        target.window = window;
        target.region = region;
        worker = std::thread([this] {
            workerThread = GetCurrentThreadId();
            try {
                runWorker(target, stopEvent.get(), wakeEvent.get(), displayEvent.get(), settings, nullptr, steps);
            } catch (...) {
                error = std::current_exception();
            }
            finished = true;
        });
        ASSERT_TRUE(waitUntil([&] { return log().find("Capture active.") != std::string::npos || finished; }))
            << log();
    }

    // The worker has returned by itself, without an error.
    bool endedCleanly()
    {
        if (!waitUntil([&] { return finished.load(); })) {
            return false;
        }
        worker.join();
        return !error;
    }

    void setEffects(const EffectValues& values)
    {
        {
            const std::lock_guard lock(settings.mutex);
            settings.values = values;
        }
        SetEvent(wakeEvent.get());
    }

    HWND overlay() const
    {
        HWND found = nullptr;
        EnumThreadWindows(
            workerThread,
            [](HWND window, LPARAM result) {
                if (testing::className(window) == overlayClassName) {
                    *reinterpret_cast<HWND*>(result) = window;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&found));
        return found;
    }

    bool overlayShown() const { return IsWindowVisible(overlay()) != FALSE; }

    // Shown over the client area, directly above the helper, with the effect over its pattern.
    bool showsOver(const HelperWindow& helper, uint32_t seed, const Effect& effect, int margin = 0)
    {
        const RECT client = clientOnScreen(helper.window());
        return placedOver(helper, margin) && screenMismatch(client, {client.left, client.top}, seed, effect).empty();
    }

    bool placedOver(const HelperWindow& helper, int margin = 0) const
    {
        const RECT expected = grown(clientOnScreen(helper.window()), margin);
        const RECT bounds = windowRect(overlay());
        return overlayShown() && EqualRect(&bounds, &expected)
            && GetWindow(overlay(), GW_HWNDNEXT) == helper.window();
    }

    std::string log() const { return output.text(); }

    std::string why(const HelperWindow& helper, uint32_t seed, const Effect& effect)
    {
        const RECT client = clientOnScreen(helper.window());
        return "client " + describe(client) + ", overlay " + describe(windowRect(overlay()))
            + (overlayShown() ? " shown: " : " hidden: ")
            + screenMismatch(client, {client.left, client.top}, seed, effect);
    }

    testing::StandInsInstalled standIns;
    testing::CapturedStream output{stdout};
    UniqueHandle stopEvent{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    UniqueHandle wakeEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    UniqueHandle displayEvent{CreateEventW(nullptr, FALSE, FALSE, nullptr)};
    EffectSettings settings;
    Target target;
    WorkerSteps steps{.createDevice = createDevice, .runFrameLoop = runFrameLoop};
    std::thread worker;
    std::atomic<DWORD> workerThread{0};
    std::atomic<bool> finished{false};
    std::exception_ptr error;
};

TEST_F(FrameLoop, OverlayShowsTheEffectOnlyOnceContentThatFitsWasPresented)
{
    // Partly off the screen, the window yields no frame.
    HelperWindowOptions options;
    options.rect = RECT{-200, 100, 440, 580};
    const HelperWindow helper(options);
    start(helper.window());
    testing::waitForVerticalBlanks(10);
    ASSERT_NE(overlay(), nullptr);
    EXPECT_FALSE(overlayShown());
    EXPECT_EQ(log().find("Presenting"), std::string::npos) << log();

    helper.move(100, 100);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    const RECT client = clientOnScreen(helper.window());
    char presenting[80];
    std::snprintf(presenting, sizeof presenting, "Presenting %ldx%ld at (%ld,%ld)\n", client.right - client.left,
                  client.bottom - client.top, client.left, client.top);
    // The line is written after the overlay is shown.
    EXPECT_TRUE(waitUntil([&] { return occurrences(log(), presenting) > 0; })) << log();
    EXPECT_EQ(occurrences(log(), presenting), 1u) << log();

    SetEvent(stopEvent.get());
    ASSERT_TRUE(endedCleanly());
    unsigned submitted = 0;
    const std::string text = log();
    const size_t line = text.find("Frames submitted: ");
    ASSERT_NE(line, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + line, "Frames submitted: %u\n", &submitted), 1);
    EXPECT_GE(submitted, 1u);
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(FrameLoop, EffectChangesPresentTheContentAlreadyCopied)
{
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);

    // The window does not change, so no new frame comes for these.
    setEffects(halfDimmed);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
    setEffects(allOff);
    EXPECT_TRUE(waitUntil([&] { return !overlayShown(); }));

    // Frames are still taken and copied while nothing is shown.
    helper.repaint(5);
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 5));
    testing::waitForVerticalBlanks(3);
    EXPECT_FALSE(overlayShown());
    setEffects(inverted);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 5, inversion); })) << why(helper, 5, inversion);
}

// The effect reads each frame's own texture through the crop: the worker makes no texture
// to copy a frame into, only what its swap chains draw into and are read back from.
TEST_F(FrameLoop, DrawsEveryFrameFromItsOwnTextureWithoutACopy)
{
    workerRecord = std::make_shared<testing::DeviceRecord>();
    steps.createDevice = recordedWorkerDevice;
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.repaint(3);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 3, inversion); })) << why(helper, 3, inversion);
    SetEvent(stopEvent.get());
    ASSERT_TRUE(endedCleanly());

    const std::vector<D3D11_TEXTURE2D_DESC> textures = std::exchange(workerRecord, nullptr)->textureDescriptions;
    EXPECT_FALSE(textures.empty()); // the overlay's swap chains
    for (const D3D11_TEXTURE2D_DESC& texture : textures) {
        EXPECT_FALSE(texture.Usage == D3D11_USAGE_DEFAULT && texture.BindFlags == D3D11_BIND_SHADER_RESOURCE)
            << texture.Width << "x" << texture.Height << " made to be read from";
    }
}

TEST_F(FrameLoop, EffectChangesPresentTheContentAlreadyCopiedOnceAGeometryReadAcrossAMoveIsGone)
{
    platform::Table table = devhost::standInTable();
    table.dwmGetWindowAttribute = laggingFrameBounds;
    platform::install(table);
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);

    const auto readsAfter = [&](int reads) { return waitUntil([&] { return frameReads.load() >= reads + 2; }); };
    frameLagsBy = 40;
    ASSERT_TRUE(readsAfter(frameReads.load()));
    frameLagsBy = 0;
    ASSERT_TRUE(readsAfter(frameReads.load()));
    // The window does not change, so no new frame comes for this.
    setEffects(halfDimmed);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
}

TEST_F(FrameLoop, EndsByStopEventClosedTargetOrQuitMessage)
{
    struct Case {
        const char* name;
        std::function<void(const HelperWindow&)> end;
        bool framesLine; // WM_QUIT skips the end lines
    };
    const Case cases[] = {
        {"stop event", [this](const HelperWindow&) { SetEvent(stopEvent.get()); }, true},
        {"target destroyed", [](const HelperWindow& helper) { helper.close(); }, true},
        {"WM_QUIT", [this](const HelperWindow&) { PostThreadMessageW(workerThread, WM_QUIT, 0, 0); }, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const HelperWindow helper;
        finished = false;
        ResetEvent(stopEvent.get());
        const size_t before = log().size();
        start(helper.window());
        ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
        const HWND shown = overlay();
        c.end(helper);
        EXPECT_TRUE(endedCleanly());
        EXPECT_FALSE(IsWindow(shown));
        const std::string text = log().substr(before);
        EXPECT_EQ(text.find("Frames submitted: ") != std::string::npos, c.framesLine) << text;
    }
}

TEST_F(FrameLoop, ItemClosedBeforeTheLoopSubmitsNothing)
{
    const HelperWindow helper;
    {
        // The loop's first snapshot waits for the effects' lock; meanwhile the item closes.
        const std::lock_guard lock(settings.mutex);
        start(helper.window());
        helper.close();
        testing::waitForVerticalBlanks(3);
    }
    ASSERT_TRUE(endedCleanly());
    EXPECT_NE(log().find("Frames submitted: 0\n"), std::string::npos) << log();
    EXPECT_EQ(log().find("Presenting"), std::string::npos) << log();
}

TEST_F(FrameLoop, OverlayFollowsMovesAndResizes)
{
    diagnosticsEnabled = true;
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.move(400, 250);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.resize(500, 380);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    // The pool had the old size: the first frame of the new one recreated it. The cover
    // can show the pattern from the older frame before that frame comes.
    EXPECT_TRUE(waitUntil([&] { return log().find("reason=pool content=500x380 pool=640x480") != std::string::npos; }))
        << log();
}

TEST_F(FrameLoop, FramesOfAnOlderSizeAreDroppedWithOneWaitingLine)
{
    diagnosticsEnabled = true;
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    {
        // The worker waits for the effects' lock while both pool buffers fill with frames
        // of the old size; the window is then resized before it looks at them.
        const std::lock_guard lock(settings.mutex);
        SetEvent(wakeEvent.get());
        testing::waitForVerticalBlanks(3);
        for (const uint32_t seed : {1u, 2u}) {
            helper.repaint(seed);
            ASSERT_TRUE(testing::waitUntilPainted(helper.window(), seed));
            testing::waitForVerticalBlanks(2); // a frame of each pattern is made
        }
        helper.resize(500, 380);
        testing::waitForVerticalBlanks(3);
    }
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 2, inversion); })) << why(helper, 2, inversion);
    SetEvent(stopEvent.get());
    ASSERT_TRUE(endedCleanly());
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Waiting for capture and screen geometry to match.\n"), 1u) << text;
    // Of the two frames taken at once, the newer was checked: its size no longer fitted
    // the window, and the next frame's size no longer fitted the pool.
    const size_t drops = text.find("Acquired frame drops: ");
    ASSERT_NE(drops, std::string::npos) << text;
    unsigned superseded = 0, unavailable = 0, invalid = 0, poolResize = 0, bounds = 0, texture = 0;
    ASSERT_EQ(std::sscanf(text.c_str() + drops,
                          "Acquired frame drops: superseded %u, unavailable geometry %u, invalid content %u, "
                          "pool resize %u, bounds mismatch %u, texture crop mismatch %u",
                          &superseded, &unavailable, &invalid, &poolResize, &bounds, &texture),
              6)
        << text;
    EXPECT_GE(superseded, 1u);
    EXPECT_EQ(poolResize, 1u);
    EXPECT_EQ(bounds, 1u);
    EXPECT_EQ(texture, 0u);
}

TEST_F(FrameLoop, MinimisedTargetHidesTheOverlayAndItsRestoreIsCovered)
{
    diagnosticsEnabled = true;
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.minimize();
    EXPECT_TRUE(waitUntil([&] { return !overlayShown(); }));
    helper.restore();
    EXPECT_TRUE(waitUntil([&] { return log().find("restore cover tick=") != std::string::npos; })) << log();
    // The capture stand-in makes frames of changed content only, and a busy host may not
    // look at the window while it is minimised: a new pattern makes sure a frame comes.
    helper.repaint(1);
    // The display may map the restored window again after the overlay went up over it, and
    // Wine restacks only a window that becomes the very top: so the overlay's own pixels
    // are read, with its place in the z-order.
    const auto ownPixelsMismatch = [&] {
        const RECT client = clientOnScreen(helper.window());
        return patternMismatch(testing::captureClient(overlay()), {client.left, client.top},
                               {client.left, client.top}, 1, inversion);
    };
    EXPECT_TRUE(waitUntil([&] { return placedOver(helper) && ownPixelsMismatch().empty(); }))
        << ownPixelsMismatch();
}

// Any program can hide or minimise a window of another.
constexpr int outsideCommands[] = {SW_HIDE, SW_MINIMIZE};

TEST_F(FrameLoop, OverlayHiddenOrMinimisedFromOutsideIsShownAgainAboveItsTarget)
{
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    for (const int command : outsideCommands) {
        SCOPED_TRACE(command == SW_HIDE ? "hidden" : "minimised");
        ShowWindow(overlay(), command);
        EXPECT_TRUE(waitUntil([&] { return !IsIconic(overlay()) && showsOver(helper, 0, inversion); }))
            << why(helper, 0, inversion);
    }
}

class FrameLoopActingAs : public FrameLoop, public ::testing::WithParamInterface<devhost::ActingWindows> {
protected:
    const testing::ActingAs actingAs{GetParam()};
};

// A maximised window reaches past its monitor by its frame, and Windows 11 captures less
// than its frame: it is dimmed all the same, maximised from the start or later, on
// either monitor, and at its place once restored.
TEST_P(FrameLoopActingAs, MaximisedTargetIsDimmedOnEitherMonitorAndAtItsPlaceOnceRestored)
{
    settings.values = halfDimmed;
    const HelperWindow helper;
    const RECT restored = clientOnScreen(helper.window());
    helper.maximize();
    start(helper.window());
    struct Step {
        const char* name;
        std::function<void()> act;
        std::optional<POINT> monitor; // the monitor whose work area the client area fills; none: the restored place
    };
    const Step steps[] = {
        {"maximised before the capture starts", [] {}, POINT{0, 0}},
        {"restored", [&] { helper.restore(); }, std::nullopt},
        {"maximised on the second monitor", [&] { helper.move(2000, 100); helper.maximize(); }, POINT{1920, 0}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        step.act();
        EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
        const RECT client = clientOnScreen(helper.window());
        if (step.monitor) {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            GetMonitorInfoW(MonitorFromPoint(*step.monitor, MONITOR_DEFAULTTONULL), &info);
            EXPECT_EQ(client.left, info.rcWork.left) << describe(client);
            EXPECT_EQ(client.right, info.rcWork.right) << describe(client);
            EXPECT_EQ(client.bottom, info.rcWork.bottom) << describe(client);
        } else {
            EXPECT_TRUE(EqualRect(&client, &restored)) << describe(client);
        }
    }
}

// A maximised window that a program moves down keeps its state: the part past its work
// area is under the taskbar or off the monitor, and the rest is dimmed.
TEST_P(FrameLoopActingAs, MaximisedTargetMovedPastItsWorkAreaIsDimmedWhereTheWorkAreaShowsIt)
{
    settings.values = halfDimmed;
    const HelperWindow helper;
    helper.move(2000, 100);
    helper.maximize();
    const RECT maximised = windowRect(helper.window());
    helper.move(maximised.left, maximised.top + 300);
    ASSERT_TRUE(IsZoomed(helper.window()));
    start(helper.window());
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromPoint({1920, 0}, MONITOR_DEFAULTTONULL), &monitor);
    const RECT client = clientOnScreen(helper.window());
    RECT shown{};
    IntersectRect(&shown, &client, &monitor.rcWork);
    ASSERT_LT(shown.bottom, client.bottom) << describe(client);
    const auto dimmedInWorkArea = [&] {
        const RECT bounds = windowRect(overlay());
        return overlayShown() && EqualRect(&bounds, &shown) && GetWindow(overlay(), GW_HWNDNEXT) == helper.window()
            && screenMismatch(shown, {client.left, client.top}, 0, halving).empty();
    };
    EXPECT_TRUE(waitUntil(dimmedInWorkArea)) << "overlay " << describe(windowRect(overlay())) << ", shown "
                                             << describe(shown) << ": "
                                             << screenMismatch(shown, {client.left, client.top}, 0, halving);
}

INSTANTIATE_TEST_SUITE_P(ActingAs, FrameLoopActingAs,
                         ::testing::Values(devhost::ActingWindows::windows10, devhost::ActingWindows::windows11),
                         testing::actingWindowsName);

// Frames that fit none of the window's rectangles, such as captures a few pixels inset:
// the older picture stays over the live window until 250 ms have passed on the loop's
// clock, no longer; the window is then bare until a frame fits again.
TEST_F(FrameLoop, TargetIsBareOnceItsFramesHaveNotFitFor250Ms)
{
    diagnosticsEnabled = true;
    settings.values = halfDimmed;
    steps.runFrameLoop = runFrameLoopOnTestClock;
    const ULONGLONG firstUnfitting = testClock.now.load();
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
    devhost::injectCaptureInset(3);
    helper.repaint(1);
    ASSERT_TRUE(waitUntil([&] {
        return log().find("Waiting for capture and screen geometry to match.\n") != std::string::npos;
    })) << log();
    const auto bare = [&] {
        const RECT client = clientOnScreen(helper.window());
        return screenMismatch(client, {client.left, client.top}, 1, unchanged);
    };
    struct Moment {
        ULONGLONG after; // ms since the first frame that did not fit
        bool shown;
    };
    for (const Moment moment : {Moment{0, true}, Moment{249, true}, Moment{250, false}}) {
        SCOPED_TRACE(moment.after);
        testClock.now = firstUnfitting + moment.after;
        const int reads = testClock.reads.load();
        ASSERT_TRUE(waitUntil([&] { return testClock.reads.load() >= reads + 3; }));
        EXPECT_EQ(overlayShown(), moment.shown);
    }
    EXPECT_TRUE(waitUntil([&] { return bare().empty(); })) << bare();

    devhost::injectCaptureInset(0);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 1, halving); })) << why(helper, 1, halving);
}

// While a window is being resized its frames come in the size it just had: the 250 ms
// count from the first frame that did not fit starts again at every change of its bounds,
// so a live resize keeps its overlay, and only a window that keeps its bounds goes bare.
TEST_F(FrameLoop, TargetBeingResizedKeepsItsOverlayWhileItsFramesLagItsSize)
{
    diagnosticsEnabled = true;
    settings.values = halfDimmed;
    steps.runFrameLoop = runFrameLoopOnTestClock;
    const ULONGLONG start0 = testClock.now.load();
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
    devhost::injectCaptureInset(3); // no frame fits from now on
    const auto readsAt = [&](ULONGLONG ms) {
        testClock.now = start0 + ms;
        const int reads = testClock.reads.load();
        return waitUntil([&] { return testClock.reads.load() >= reads + 3; });
    };
    ULONGLONG ms = 0;
    for (int step = 0; step < 5; ++step, ms += 100) {
        SCOPED_TRACE(ms);
        helper.resize(step % 2 ? 600 : 620, 450);
        ASSERT_TRUE(readsAt(ms));
        EXPECT_TRUE(overlayShown());
    }
    ASSERT_TRUE(readsAt(ms + 250));
    EXPECT_FALSE(overlayShown()) << "still shown 250 ms after the last resize";
    devhost::injectCaptureInset(0);
}

// The window comes back from being minimised but reports no geometry: the black cover
// over its restored place stays until 250 ms have passed on the loop's clock, no longer.
TEST_F(FrameLoop, RestoreCoverStaysAtMost250MsWhileTheGeometryIsUnavailable)
{
    diagnosticsEnabled = true;
    steps.runFrameLoop = runFrameLoopOnTestClock;
    const ULONGLONG restoredAt = testClock.now.load();
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.minimize();
    ASSERT_TRUE(waitUntil([&] { return !overlayShown(); }));
    // From now on the window has no frame bounds, so its geometry stays unavailable.
    devhost::injectFault(devhost::EntryPoint::DwmGetWindowAttribute, E_FAIL, devhost::Repeat::Always);
    helper.restore();
    ASSERT_TRUE(waitUntil([&] { return log().find("restore cover tick=") != std::string::npos; })) << log();
    EXPECT_TRUE(waitUntil([&] {
        const testing::Image own = testing::captureClient(overlay());
        return own.width > 0 && own.at(own.width / 2, own.height / 2) == 0;
    }));
    struct Moment {
        ULONGLONG after; // ms since the cover went up
        bool shown;
    };
    for (const Moment moment : {Moment{0, true}, Moment{249, true}, Moment{250, false}}) {
        SCOPED_TRACE(moment.after);
        testClock.now = restoredAt + moment.after;
        const int reads = testClock.reads.load();
        ASSERT_TRUE(waitUntil([&] { return testClock.reads.load() >= reads + 3; }));
        EXPECT_EQ(overlayShown(), moment.shown);
    }
}

// A click into a dimmed window: the window manager raises it above its overlay, as
// Windows does, and the hooks on its thread put the overlay back above it. No poll runs
// here that could, and a window without a caption brings no frame when it is activated.
TEST_F(FrameLoop, AClickIntoTheTargetPutsTheOverlayBackAboveItThroughItsHooks)
{
    diagnosticsEnabled = true;
    steps.runFrameLoop = runFrameLoopWithoutPoll;
    const HelperWindow helper({.popup = true});
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);

    for (int click = 0; click < 2; ++click) {
        SCOPED_TRACE(click);
        const size_t before = log().size();
        const auto placedAfterClick = [&] { return log().find("placement cause=", before); };
        ASSERT_TRUE(testing::clickClient(helper.window(), {40, 30}));
        ASSERT_TRUE(waitUntil([&] { return placedAfterClick() != std::string::npos; })) << log();
        EXPECT_EQ(log().compare(placedAfterClick(), 27, "placement cause=activation "), 0) << log().substr(before);
        EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    }
    EXPECT_EQ(GetForegroundWindow(), helper.window());
}

// A window grown by the user: the first frame after the pool was recreated still has a
// texture of the old size, which is dropped with one line; the next one is shown.
TEST_F(FrameLoop, TransitionalSurfaceOfTheOldSizeIsDroppedWithOneLine)
{
    diagnosticsEnabled = true;
    const HelperWindow helper;
    ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.resize(800, 600);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    SetEvent(stopEvent.get());
    ASSERT_TRUE(endedCleanly());
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "Dropped transitional 640x480 surface for 800x600 content\n"), 1u) << text;
    EXPECT_NE(text.find("reason=texture content=800x600 pool=800x600 texture=640x480 bounds=800x600"), std::string::npos)
        << text;
    unsigned texture = 0;
    const size_t drops = text.find("texture crop mismatch ");
    ASSERT_NE(drops, std::string::npos) << text;
    ASSERT_EQ(std::sscanf(text.c_str() + drops, "texture crop mismatch %u", &texture), 1);
    EXPECT_GE(texture, 1u);
}

// Until a frame of the new size comes, a grown target's overlay shows the older picture
// at its own size from the client's corner, and the black backdrop over the rest.
TEST_F(FrameLoop, GrownTargetShowsTheOlderPictureAtItsOwnSizeUntilAFrameOfTheNewSizeComes)
{
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    // More than 30 pixels past the screen's left edge, the window yields no frame here.
    helper.move(-40, 100);
    const RECT old = clientOnScreen(helper.window());
    const RECT oldShown{0, old.top, old.right, old.bottom};
    ASSERT_TRUE(waitUntil([&] {
        return placedOver(helper) && screenMismatch(oldShown, {old.left, old.top}, 0, inversion).empty();
    })) << why(helper, 0, inversion);
    helper.resize(760, 560);
    const RECT grown = clientOnScreen(helper.window());
    ASSERT_EQ(grown.left, old.left);
    ASSERT_GT(grown.right, old.right);
    ASSERT_GT(grown.bottom, old.bottom);
    const auto notBlack = [](const RECT& area) -> std::string {
        const testing::Image image = testing::screenshot(area);
        for (int y = 0; y < image.height; ++y) {
            for (int x = 0; x < image.width; ++x) {
                if (image.at(x, y) != 0) {
                    char text[80];
                    std::snprintf(text, sizeof text, "#%06X at (%ld,%ld)", image.at(x, y), area.left + x, area.top + y);
                    return text;
                }
            }
        }
        return {};
    };
    const auto olderPictureMismatch = [&] {
        return screenMismatch(oldShown, {old.left, old.top}, 0, inversion)
            + notBlack({old.right, grown.top, grown.right, grown.bottom})
            + notBlack({0, old.bottom, old.right, grown.bottom});
    };
    EXPECT_TRUE(waitUntil([&] { return placedOver(helper) && olderPictureMismatch().empty(); }))
        << "client " << describe(grown) << ", overlay " << describe(windowRect(overlay())) << ": "
        << olderPictureMismatch();

    helper.move(100, 100);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
}

TEST_F(FrameLoop, CoverGrowsWhileTheTargetIsDragged)
{
    diagnosticsEnabled = true;
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.beginDrag();
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion, 32); })) << why(helper, 0, inversion);
    helper.move(400, 250);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion, 32); })) << why(helper, 0, inversion);
    helper.endDrag();
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    const std::string text = log();
    EXPECT_EQ(occurrences(text, "move-size start tick="), 1u) << text;
    EXPECT_EQ(occurrences(text, "move-size end tick="), 1u) << text;
    EXPECT_LT(text.find("move-size start"), text.find("move-size end"));
}

TEST_F(FrameLoop, CoverReachesAcrossTheMonitorEdgeWhileTheTargetIsDragged)
{
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    helper.beginDrag();
    helper.move(1500, 100); // the primary monitor ends at x 1920
    const RECT client = clientOnScreen(helper.window());
    ASSERT_LT(client.left, 1920);
    ASSERT_GT(client.right, 1920);
    const RECT leftEnd{client.left, client.top, client.left + 16, client.bottom};
    const RECT rightEnd{client.right - 16, client.top, client.right, client.bottom};
    const auto bothEndsInverted = [&] {
        return screenMismatch(leftEnd, {client.left, client.top}, 0, inversion)
            + screenMismatch(rightEnd, {client.left, client.top}, 0, inversion);
    };
    EXPECT_TRUE(waitUntil([&] { return placedOver(helper, 32) && bothEndsInverted().empty(); }))
        << "client " << describe(client) << ", overlay " << describe(windowRect(overlay())) << ": "
        << bothEndsInverted();
    helper.endDrag();
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
}

// Right-to-left applications are mirrored: their client area still runs left to right on screen.
TEST_F(FrameLoop, MirroredTargetIsDimmedOnScreen)
{
    settings.values = halfDimmed;
    HelperWindowOptions options;
    options.mirrored = true;
    const HelperWindow helper(options);
    start(helper.window());
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
}

// A window that draws its own title bar is captured as Windows 11 rounds it: transparent
// outside the arcs at all four corners. There the overlay shows what is under it (here
// the window's own square corner, which the host does not round), not black or white;
// as Windows 10 the corners take the effect like the rest.
struct CornerCase {
    const char* name;
    devhost::ActingWindows acting;
    EffectValues values;
    Effect effect;
    bool rounded;
};

void PrintTo(const CornerCase& c, std::ostream* out)
{
    *out << c.name;
}

class FrameLoopCorners : public FrameLoop, public ::testing::WithParamInterface<CornerCase> {};

TEST_P(FrameLoopCorners, CornerPixelsOfADimmedWindowShowWhatIsUnderTheOverlay)
{
    constexpr uint32_t seed = 3;
    const CornerCase& c = GetParam();
    const testing::ActingAs acting(c.acting);
    settings.values = c.values;
    const HelperWindow helper({.patternSeed = seed, .ownTitleBar = true});
    start(helper.window());
    const RECT client = clientOnScreen(helper.window());
    const RECT frame = windowRect(helper.window());
    ASSERT_TRUE(EqualRect(&client, &frame)) << "client " << describe(client) << ", frame " << describe(frame);
    const auto shows = [&](POINT screen, bool withEffect) {
        const POINT inPattern{screen.x - client.left, screen.y - client.top};
        const uint32_t pattern = testing::pixelOf(helper::patternColor(inPattern.x, inPattern.y, seed));
        const uint32_t shown = testing::screenshot(RECT{screen.x, screen.y, screen.x + 1, screen.y + 1}).at(0, 0);
        return testing::channelDistance(shown, withEffect ? c.effect.apply(pattern) : pattern)
            <= c.effect.tolerance;
    };
    // Windows 10 keeps its capture border over the window's outer pixels: its square
    // corners are read just inside the border.
    const LONG in = c.rounded ? 0 : devhost::captureBorderWidth;
    const POINT corners[] = {{client.left + in, client.top + in}, {client.right - 1 - in, client.top + in},
                             {client.left + in, client.bottom - 1 - in}, {client.right - 1 - in, client.bottom - 1 - in}};
    const POINT inside{client.left + 100, client.top + 100};
    EXPECT_TRUE(waitUntil([&] {
        return placedOver(helper) && shows(inside, true)
            && std::ranges::all_of(corners, [&](POINT corner) { return shows(corner, !c.rounded); });
    })) << why(helper, seed, c.effect);
    for (const POINT corner : corners) {
        EXPECT_TRUE(shows(corner, !c.rounded)) << "corner (" << corner.x << "," << corner.y << ")";
    }
}

INSTANTIATE_TEST_SUITE_P(
    ActingWindows, FrameLoopCorners,
    ::testing::Values(CornerCase{"Windows11Dimmed", devhost::ActingWindows::windows11, halfDimmed, halving, true},
                      CornerCase{"Windows11Inverted", devhost::ActingWindows::windows11, inverted, inversion, true},
                      CornerCase{"Windows10Dimmed", devhost::ActingWindows::windows10, halfDimmed, halving, false}),
    [](const ::testing::TestParamInfo<CornerCase>& info) { return std::string(info.param.name); });

// A click raises the target and the overlay goes back directly above it, on the screen
// too; each click on the target follows one on another window, so that it activates the
// target again, and the next check sees what the click left.
TEST_F(FrameLoop, DimmedTargetClickedStaysDimmed)
{
    settings.values = halfDimmed;
    const HelperWindow helper;
    const HelperWindow other({.rect = RECT{2000, 100, 2640, 580}}); // on the second monitor
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        for (const HWND window : {other.window(), helper.window()}) {
            const RECT client = clientOnScreen(window);
            ASSERT_TRUE(testing::movePointer({(client.left + client.right) / 2, (client.top + client.bottom) / 2}));
            testing::pressLeftButton();
            testing::releaseLeftButton();
            ASSERT_TRUE(waitUntil([&] { return GetForegroundWindow() == window; }));
            ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
        }
    }
}

// The shell moves only the window the user moved to another desktop: the overlay is left
// on the first, cloaked there, until the loop moves it after its target.
TEST_F(FrameLoop, DimmedTargetMovedToAnotherVirtualDesktopIsDimmedThere)
{
    settings.values = halfDimmed;
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);

    devhost::moveToVirtualDesktop(helper.window(), 1);
    ASSERT_TRUE(waitUntil([&] { return !overlayShown(); }));
    devhost::switchToVirtualDesktop(1);
    EXPECT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
}

// Without the shell's manager the overlay stays where it is and the loop goes on; a
// manager that fails ends the worker with its error.
TEST_F(FrameLoop, OverlayLeftOnAnotherVirtualDesktopWithoutAWorkingManager)
{
    struct Case {
        const char* name;
        devhost::EntryPoint entry;
        HRESULT code;
        bool ends;
    };
    const Case cases[] = {
        {"no manager", devhost::EntryPoint::CreateVirtualDesktopManager, REGDB_E_CLASSNOTREG, false},
        {"no manager made", devhost::EntryPoint::CreateVirtualDesktopManager, CO_E_SERVER_EXEC_FAILURE, true},
        {"target's desktop unknown", devhost::EntryPoint::GetWindowDesktopId, E_FAIL, true},
        {"move refused", devhost::EntryPoint::MoveWindowToDesktop, E_ACCESSDENIED, true},
    };
    settings.values = halfDimmed;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        devhost::resetVirtualDesktops();
        devhost::injectFault(c.entry, static_cast<uint32_t>(c.code), devhost::Repeat::Always);
        const HelperWindow helper;
        finished = false;
        error = nullptr;
        ResetEvent(stopEvent.get());
        start(helper.window());
        ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
        devhost::moveToVirtualDesktop(helper.window(), 1);
        ASSERT_TRUE(waitUntil([&] { return !overlayShown(); }));
        devhost::switchToVirtualDesktop(1);
        if (c.ends) {
            ASSERT_TRUE(waitUntil([&] { return finished.load(); }));
            worker.join();
            ASSERT_TRUE(error);
            try {
                std::rethrow_exception(error);
            } catch (const hresult_error& raised) {
                EXPECT_EQ(raised.code(), c.code);
            }
        } else {
            ASSERT_TRUE(waitUntil([&] { return overlayShown(); }));
            testing::waitForVerticalBlanks(5);
            EXPECT_TRUE(overlayShown());
            EXPECT_FALSE(finished.load());
            SetEvent(stopEvent.get());
            EXPECT_TRUE(endedCleanly());
        }
        devhost::clearFaults();
    }
}

// Windows draws its border round a captured window unless the session asks for none,
// which Windows 10 cannot: there the border stays, over the frame, and the target is
// still dimmed.
class FrameLoopAsWindows : public FrameLoop, public ::testing::WithParamInterface<devhost::ActingWindows> {};

TEST_P(FrameLoopAsWindows, DimmedTargetHasTheCaptureBorderOnlyAsWindows10)
{
    const testing::ActingAs acting(GetParam());
    settings.values = halfDimmed;
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, halving); })) << why(helper, 0, halving);
    const RECT bounds = windowRect(helper.window());
    if (GetParam() == devhost::ActingWindows::windows10) {
        EXPECT_TRUE(waitUntil([&] { return testing::showsCaptureBorder(bounds); }))
            << testing::describeCaptureBorder(bounds);
        EXPECT_TRUE(showsOver(helper, 0, halving)) << why(helper, 0, halving);
    } else {
        // A border would be on the screen before the capture started, so before the picture.
        EXPECT_TRUE(testing::showsNoCaptureBorderPixel(bounds)) << testing::describeCaptureBorder(bounds);
    }
}

INSTANTIATE_TEST_SUITE_P(Acting, FrameLoopAsWindows,
                         ::testing::Values(devhost::ActingWindows::windows10, devhost::ActingWindows::windows11),
                         testing::actingWindowsName);

// The window changes its size and repaints, so that the loop presents and commits again.
void makeTheLoopPresentAndCommit(const HelperWindow& helper, uint32_t seed)
{
    helper.resize(seed % 2 ? 600 : 640, 450);
    helper.repaint(seed);
}

// However the worker hears that its device is lost, its overlay goes at once, and a new
// device, pipeline, overlay and session show the target again.
TEST_F(FrameLoop, LostDeviceIsStartedAgainAndTheTargetShownAgain)
{
    using devhost::EntryPoint;
    const auto failAt = [](EntryPoint entry, HRESULT code) {
        return [=] { devhost::injectFault(entry, static_cast<uint32_t>(code)); };
    };
    const struct {
        const char* name;
        std::function<void()> lose;
        const char* line;
    } cases[] = {
        {"present", failAt(EntryPoint::Present, DXGI_ERROR_DEVICE_REMOVED),
         "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
        {"present after a reset", failAt(EntryPoint::Present, DXGI_ERROR_DEVICE_RESET),
         "Graphics device lost (0x887A0007): attempt 1 to start again in 100 ms\n"},
        {"commit", failAt(EntryPoint::Commit, DXGI_ERROR_DEVICE_REMOVED),
         "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
        {"next frame", failAt(EntryPoint::TryGetNextFrame, DXGI_ERROR_DEVICE_REMOVED),
         "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
        {"removed event", devhost::signalDevicesRemoved,
         "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
        {"composition device", devhost::loseCompositionDevices,
         "Graphics device lost (0x887A0005): attempt 1 to start again in 100 ms\n"},
    };
    const HelperWindow helper;
    start(helper.window());
    ASSERT_TRUE(waitUntil([&] { return showsOver(helper, 0, inversion); })) << why(helper, 0, inversion);
    uint32_t seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND lost = overlay();
        const size_t before = log().size();
        c.lose();
        makeTheLoopPresentAndCommit(helper, ++seed);
        EXPECT_TRUE(waitUntil([&] { return !IsWindow(lost); })) << "the overlay stayed";
        EXPECT_TRUE(waitUntil([&] { return showsOver(helper, seed, inversion); })) << why(helper, seed, inversion);
        const std::string text = log().substr(before);
        EXPECT_EQ(occurrences(text, "Graphics device lost"), 1u) << text;
        EXPECT_NE(text.find(c.line), std::string::npos) << text;
        EXPECT_FALSE(finished);
        devhost::clearFaults();
    }
}

// A device that stays lost: no overlay is shown, each attempt waits twice as long as
// the one before, and the stop event ends the worker.
TEST_F(FrameLoop, DeviceThatStaysLostIsTriedLessOftenWithoutAnOverlayUntilStopped)
{
    using devhost::EntryPoint;
    const struct {
        const char* name;
        EntryPoint entry;
    } cases[] = {
        {"present", EntryPoint::Present}, // fails while the overlay is made
        {"commit", EntryPoint::Commit},   // fails at the first present
        {"next frame", EntryPoint::TryGetNextFrame},
    };
    const char* const attempts[] = {
        "attempt 1 to start again in 100 ms\n",
        "attempt 2 to start again in 200 ms\n",
        "attempt 3 to start again in 400 ms\n",
        "attempt 4 to start again in 800 ms\n",
    };
    const HelperWindow helper;
    uint32_t seed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        finished = false;
        ResetEvent(stopEvent.get());
        const size_t before = log().size();
        start(helper.window());
        ASSERT_TRUE(waitUntil([&] { return showsOver(helper, seed, inversion); })) << why(helper, seed, inversion);
        const HWND lost = overlay();
        devhost::injectFault(c.entry, static_cast<uint32_t>(DXGI_ERROR_DEVICE_REMOVED), devhost::Repeat::Always);
        makeTheLoopPresentAndCommit(helper, ++seed);
        ASSERT_TRUE(waitUntil([&] { return !IsWindow(lost); })) << "the overlay stayed";
        bool shownMeanwhile = false;
        EXPECT_TRUE(waitUntil([&] {
            shownMeanwhile |= overlayShown();
            return log().find(attempts[std::size(attempts) - 1], before) != std::string::npos;
        })) << log().substr(before);
        EXPECT_FALSE(shownMeanwhile);
        EXPECT_TRUE(target.workerRestarting);
        const std::string text = log().substr(before);
        size_t at = 0;
        for (const char* attempt : attempts) {
            at = text.find(attempt, at);
            EXPECT_NE(at, std::string::npos) << attempt << text;
        }
        SetEvent(stopEvent.get());
        EXPECT_TRUE(endedCleanly());
        EXPECT_FALSE(target.workerRestarting);
        devhost::clearFaults();
    }
}

// A region target over part of a helper window's client area.
class RegionFrameLoop : public FrameLoop {
protected:
    void SetUp() override
    {
        FrameLoop::SetUp();
        ASSERT_TRUE(testing::waitUntilPainted(helper.window(), 0));
        client = clientOnScreen(helper.window());
        region = {client.left + 40, client.top + 30, client.left + 240, client.top + 180};
        start(nullptr, region);
    }

    // The overlay shown, restored, exactly over the region, with the effect over what lies below.
    bool shownOverRegion()
    {
        const RECT bounds = windowRect(overlay());
        return overlayShown() && !IsIconic(overlay()) && EqualRect(&bounds, &region)
            && screenMismatch(region, {client.left, client.top}, 0, inversion).empty();
    }

    std::string why()
    {
        return describe(windowRect(overlay())) + screenMismatch(region, {client.left, client.top}, 0, inversion);
    }

    const HelperWindow helper;
    RECT client{};
    RECT region{};
};

TEST_F(RegionFrameLoop, OverlayShowsTheEffectOverWhatLiesBelow)
{
    EXPECT_TRUE(waitUntil([&] { return shownOverRegion(); })) << why();
}

// A region's worker waits with no timeout while its overlay is shown: the hide wakes it.
TEST_F(RegionFrameLoop, OverlayHiddenOrMinimisedFromOutsideIsShownAgain)
{
    ASSERT_TRUE(waitUntil([&] { return shownOverRegion(); })) << why();
    for (const int command : outsideCommands) {
        SCOPED_TRACE(command == SW_HIDE ? "hidden" : "minimised");
        ShowWindow(overlay(), command);
        EXPECT_TRUE(waitUntil([&] { return shownOverRegion(); })) << why();
    }
}

} // namespace
} // namespace orvalin
