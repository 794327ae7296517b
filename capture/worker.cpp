#include "capture/worker.h"

namespace orvalin {

// The capture engine is not built yet: a worker only waits to be stopped.
void runCaptureWorker(const Target&, HANDLE stopEvent, HANDLE, EffectSettings&, HWND)
{
    WaitForSingleObject(stopEvent, INFINITE);
}

} // namespace orvalin
