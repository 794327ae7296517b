#pragma once

#include "model/target.h"

namespace orvalin {

// The body of a target's worker thread; returns once the capture has ended.
void runCaptureWorker(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
                      EffectSettings& sharedEffects, HWND mainWindow);

} // namespace orvalin
