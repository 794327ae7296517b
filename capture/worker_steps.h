#pragma once

// The worker with its two heavy steps passed in. runCaptureWorker passes createDevice
// and runFrameLoop; tests pass their own to see what the worker creates and to stop it
// between its steps without a race.

#include "capture/device.h"
#include "capture/frame_loop.h"
#include "model/target.h"

namespace orvalin {

using FrameLoopEntry = decltype(&runFrameLoop);

struct WorkerSteps {
    Device (*createDevice)();
    FrameLoopEntry runFrameLoop;
};

void runWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
               EffectSettings& sharedEffects, HWND mainWindow, const WorkerSteps& steps);

} // namespace orvalin
