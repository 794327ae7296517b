#pragma once

#include "capture/device.h"
#include "capture/options.h"
#include "effects/pipeline.h"
#include "model/effects.h"

#include <windows.h>

namespace orvalin {

class CaptureRestart;

// The body of a worker once its device and pipeline exist; returns when the capture ends.
// It tells `restart` when it shows its target as it should.
void runFrameLoop(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                  HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                  CaptureRestart& restart);

} // namespace orvalin
