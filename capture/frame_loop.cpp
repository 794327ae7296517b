#include "capture/frame_loop.h"

#include "base/errors.h"
#include "base/forged_messages.h"
#include "capture/frame_loop_clock.h"
#include "capture/frame_loop_state.h"
#include "capture/geometry_step.h"
#include "capture/host_calls.h"
#include "capture/region_monitor.h"
#include "capture/restart.h"
#include "capture/session.h"

#include <cwchar>
#include <optional>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

// A region overlay with content but not shown yet is placed again this often.
constexpr DWORD regionRetryMs = 100;

enum WaitResult : DWORD {
    wakeSignalled = WAIT_OBJECT_0,
    sessionSignalled = WAIT_OBJECT_0 + 2,
    displaySignalled = WAIT_OBJECT_0 + 3,
};
constexpr size_t sessionHandle = 2; // the session's event among the wait's handles

// What the loop was handed; only a region's monitor changes while the loop runs.
struct LoopInputs {
    const Device& device;
    EffectPipeline& pipeline;
    Options& options;
    HANDLE stopEvent;
    HANDLE displayEvent;
    EffectSettings& sharedEffects;
    HWND mainWindow;
    CaptureRestart& restart;
};

enum class Next { iterate, end, quit };

bool hasEffect(const EffectSnapshot& effects)
{
    return effects.invert || effects.dimActive || effects.tintActive;
}

// The hooks go when the loop ends, however it ends, after the capture session.
class InstalledHooks {
public:
    explicit InstalledHooks(HookState& hooks) : hooks_(hooks) { installTargetHooks(hooks_); }
    ~InstalledHooks() { removeTargetHooks(hooks_); }
    InstalledHooks(const InstalledHooks&) = delete;
    InstalledHooks& operator=(const InstalledHooks&) = delete;

private:
    HookState& hooks_;
};

// No iteration keeps a frame across a wait but the shown one.
class FrameRelease {
public:
    explicit FrameRelease(ComPtr<winrt::IDirect3D11CaptureFrame>& frame) : frame_(frame) {}
    ~FrameRelease() { inHost([&] { frame_.Reset(); }); }
    FrameRelease(const FrameRelease&) = delete;
    FrameRelease& operator=(const FrameRelease&) = delete;

private:
    ComPtr<winrt::IDirect3D11CaptureFrame>& frame_;
};

DWORD waitTimeout(const FrameLoopState& loop, const Options& options)
{
    if (options.window) {
        return loop.windowPollMs;
    }
    return loop.contentReady && !loop.overlay.visible && hasEffect(loop.current) ? regionRetryMs : INFINITE;
}

DWORD waitForWork(const FrameLoopState& loop, DWORD timeout)
{
    const DWORD result = MsgWaitForMultipleObjectsEx(loop.handleCount, loop.handles.data(), timeout, QS_ALLINPUT,
                                                     MWMO_INPUTAVAILABLE);
    if (result == WAIT_FAILED) {
        raiseLastError();
    }
    return result;
}

// What woke the iteration, unless the hooks told of an activation in its pump.
PlacementCause wakeCause(DWORD woken, bool restacked)
{
    if (restacked) {
        return PlacementCause::activation;
    }
    switch (woken) {
    case WAIT_TIMEOUT:
        return PlacementCause::poll;
    case wakeSignalled:
        return PlacementCause::effects;
    case sessionSignalled:
        return PlacementCause::frame;
    case displaySignalled:
        return PlacementCause::display;
    default:
        return PlacementCause::message;
    }
}

bool isSignalled(HANDLE event)
{
    return WaitForSingleObject(event, 0) == WAIT_OBJECT_0;
}

// A region's closed item is for followRegion to judge: its monitor may have left the desktop.
bool captureEnded(const LiveCapture& capture, const LoopInputs& in)
{
    return isSignalled(in.stopEvent)
        || (in.options.window && (capture.wake->closed.load() || !IsWindow(in.options.window)));
}

// False once the region's capture has ended. The display event is also taken when the
// wait reported another, as frames arriving at every wait could keep it from reporting it.
bool followRegion(FrameLoopState& loop, std::optional<LiveCapture>& capture, const LoopInputs& in, DWORD woken)
{
    const bool displayChanged = woken == displaySignalled || isSignalled(in.displayEvent);
    const RegionFollow follow = followRegionMonitor(in.options, capture, in.device, displayChanged);
    if (follow == RegionFollow::replaced) {
        loop.handles[sessionHandle] = capture->wake->event.get();
        loop.shown.release();
        loop.contentReady = false;
    }
    return follow != RegionFollow::ended;
}

void takeEffects(FrameLoopState& loop, const LoopInputs& in)
{
    const EffectSnapshot next = takeEffectSnapshot(in.sharedEffects);
    if (next != loop.current && hasEffect(next)) {
        inHost([&] { in.pipeline.setEffects(next); });
    }
    loop.current = next;
}

// False once the thread's own WM_QUIT arrives.
bool pumpMessages()
{
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (isForgedMessage(message)) {
            continue; // posted by some other program
        }
        if (message.message == WM_QUIT) {
            return false;
        }
        DispatchMessageW(&message);
    }
    return true;
}

// The queued frames: the newest replaces the older.
void takeFrames(FrameLoopState& loop, LiveCapture& capture)
{
    for (int taken = 0; taken < LiveCapture::bufferCount; ++taken) {
        ComPtr<winrt::IDirect3D11CaptureFrame> frame;
        checkHresult(capture.framePool->TryGetNextFrame(&frame));
        if (!frame) {
            return;
        }
        countFrameTaken(loop.metrics);
        if (loop.heldFrame) {
            countFrameSuperseded(loop.metrics);
        }
        loop.heldFrame = std::move(frame);
    }
}

bool shouldPresent(const FrameLoopState& loop, bool frameFits)
{
    return loop.active
        && (frameFits || (loop.contentReady && (loop.current != loop.lastPresented || !loop.overlay.visible)));
}

void present(FrameLoopState& loop, const LoopInputs& in, bool frameFits)
{
    Overlay& overlay = loop.overlay;
    const RECT& content = loop.geometry.content;
    // A window target's overlay is shown only after content that fits is presented.
    const bool show = in.options.window && !overlay.visible;
    const RECT cover = show ? coverRect(content, loop.hooks) : RECT{};
    if (show) {
        inHost([&] { overlay.arrange(content, cover, in.options.window, false, false); });
    }
    inHost([&] {
        in.pipeline.render(loop.shown.view(), loop.shown.origin(), overlay.renderTarget.Get(), overlay.surfaceWidth,
                           overlay.surfaceHeight);
        overlay.present(overlay.surfaceWidth, overlay.surfaceHeight);
    });
    if (show) {
        placeTraced(overlay, in.options, PlacementCause::present,
                    [&] { overlay.place(cover, in.options.window, true, nullptr); });
    }
    if (frameFits) {
        recordPresentedFrame(loop.metrics, loop.heldFrame.Get());
        ++loop.framesSubmitted;
    }
    loop.lastPresented = loop.current;
    if (!loop.contentReady) {
        std::wprintf(L"Presenting %ux%u at (%ld,%ld)\n", overlay.surfaceWidth, overlay.surfaceHeight, content.left,
                     content.top);
    }
}

void keepOverlayPlaced(FrameLoopState& loop, const LoopInputs& in)
{
    if (in.options.window) {
        inHost([&] {
            loop.overlayDesktop.follow(loop.overlay, in.options.window);
            traceWindowEdge(loop, in.options);
        });
    } else if (loop.active && loop.contentReady) {
        placeTraced(loop.overlay, in.options, loop.cause, [&] {
            loop.overlay.place(loop.geometry.content, nullptr, !loop.overlay.visible, in.mainWindow);
        });
    }
}

// The wait and the pump tell of a lost device that no call has reported.
void checkDevice(const FrameLoopState& loop, const Device& device)
{
    device.removedEvent.check();
    loop.overlay.checkCompositionDevice();
}

// A restart after a lost device is over once the target shows what it should.
void reportShown(const FrameLoopState& loop, const LoopInputs& in)
{
    if (!loop.active || loop.overlay.visible) {
        in.restart.restored();
    }
}

Next runIteration(FrameLoopState& loop, std::optional<LiveCapture>& capture, const LoopInputs& in)
{
    const DWORD woken = waitForWork(loop, waitTimeout(loop, in.options));
    CountedIteration iteration;
    if (inHost([&] { return captureEnded(*capture, in); })
        || (!in.options.window && !followRegion(loop, capture, in, woken))) {
        return Next::end;
    }
    if (woken == wakeSignalled) {
        takeEffects(loop, in);
    }
    loop.active = hasEffect(loop.current);
    if (loop.active) {
        iteration.keep();
    } else {
        inHost([&] { loop.overlay.hide(); });
    }
    if (!inHost(pumpMessages)) {
        return Next::quit;
    }
    loop.cause = wakeCause(woken, loop.hooks.restacked);
    loop.hooks.restacked = false;
    inHost([&] {
        checkDevice(loop, in.device);
        loop.overlay.confirmShown();
    });
    const FrameRelease release(loop.heldFrame);
    if (woken == sessionSignalled) {
        inHost([&] { takeFrames(loop, *capture); });
    }
    const GeometryResult geometry = geometryStep(loop, *capture, in.device, in.options);
    if (geometry != GeometryResult::skip) {
        const bool frameFits = geometry == GeometryResult::frameFits;
        if (shouldPresent(loop, frameFits)) {
            present(loop, in, frameFits);
        }
        if (frameFits) {
            loop.contentReady = true;
            loop.waitingForGeometry = false;
        }
        keepOverlayPlaced(loop, in);
    }
    reportShown(loop, in);
    return in.options.window && capture->wake->closed.load() ? Next::end : Next::iterate;
}

} // namespace

void runFrameLoop(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                  HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                  CaptureRestart& restart)
{
    runFrameLoopWithClock(device, pipeline, options, stopEvent, wakeEvent, displayEvent, sharedEffects, mainWindow,
                          restart, LoopClock{});
}

void runFrameLoopWithClock(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                           HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                           CaptureRestart& restart, const LoopClock& clock)
{
    Options tracked = options; // a region's monitor is found again after a display change
    const LoopInputs in{device, pipeline, tracked, stopEvent, displayEvent, sharedEffects, mainWindow, restart};
    FrameLoopState loop;
    loop.tickCount = clock.tickCount;
    loop.windowPollMs = clock.windowPollMs;
    loop.overlay.instance = GetModuleHandleW(nullptr);
    loop.overlay.create(device, options.monitor != nullptr);
    loop.hooks.target = options.window;
    const InstalledHooks hooks(loop.hooks);
    std::optional<LiveCapture> capture(std::in_place, device, tracked);
    std::wprintf(L"Capture active. Ctrl+C in the console exits.\n");
    loop.handles = {wakeEvent, stopEvent, capture->wake->event.get(), displayEvent, device.removedEvent.handle()};
    loop.handleCount = device.removedEvent.handle() ? 5 : 4;
    loop.current = takeEffectSnapshot(sharedEffects);
    if (hasEffect(loop.current)) {
        pipeline.setEffects(loop.current);
    }
    startMetrics(loop.metrics, options);

    if (!capture->wake->closed.load()) {
        Next next = Next::iterate;
        while ((next = runIteration(loop, capture, in)) == Next::iterate) {
        }
        if (next == Next::quit) {
            return;
        }
    }
    printLoopEnd(loop.metrics, options, loop.framesSubmitted);
}

} // namespace orvalin
