#include "capture/frame_loop.h"

#include "app/errors.h"

namespace orvalin {

// Nothing is captured yet: the loop only waits to be stopped.
void runFrameLoop(const Device&, EffectPipeline&, const Options&, HANDLE stopEvent, HANDLE,
                  EffectSettings&, HWND)
{
    if (WaitForSingleObject(stopEvent, INFINITE) == WAIT_FAILED) {
        raiseLastError();
    }
}

} // namespace orvalin
