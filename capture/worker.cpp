#include "capture/worker.h"

#include "base/errors.h"
#include "capture/options.h"
#include "capture/restart.h"
#include "capture/worker_steps.h"
#include "effects/pipeline.h"

#include <objbase.h>

namespace orvalin {
namespace {

// The worker's multithreaded apartment, left again however the worker ends.
class ComApartment {
public:
    ComApartment() { checkHresult(CoInitializeEx(nullptr, COINIT_MULTITHREADED)); }
    ~ComApartment() { CoUninitialize(); }
    ComApartment(const ComApartment&) = delete;
    ComApartment& operator=(const ComApartment&) = delete;
};

bool isSignalled(HANDLE event)
{
    const DWORD result = WaitForSingleObject(event, 0);
    if (result == WAIT_FAILED) {
        raiseLastError();
    }
    return result == WAIT_OBJECT_0;
}

} // namespace

void runCaptureWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
                      EffectSettings& sharedEffects, HWND mainWindow)
{
    runWorker(target, stopEvent, wakeEvent, displayEvent, sharedEffects, mainWindow,
              WorkerSteps{.createDevice = createDevice, .runFrameLoop = runFrameLoop});
}

// Created in this order and released in the reverse: apartment, then at every start of
// the capture device and pipeline.
void runWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
               EffectSettings& sharedEffects, HWND mainWindow, const WorkerSteps& steps)
{
    const ComApartment apartment;
    const Options options = optionsFor(target);
    CaptureRestart restart(target.workerRestarting, stopEvent);
    restart.run([&] {
        if (isSignalled(stopEvent)) {
            return;
        }
        const Device device = steps.createDevice();
        EffectPipeline pipeline(device.device.Get(), device.context.Get());
        if (!isSignalled(stopEvent)) {
            steps.runFrameLoop(device, pipeline, options, stopEvent, wakeEvent, displayEvent, sharedEffects,
                               mainWindow, restart);
        }
    });
}

} // namespace orvalin
