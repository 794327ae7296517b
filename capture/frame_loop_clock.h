#pragma once

// The frame loop with the millisecond tick of its restore cover passed in: runFrameLoop
// passes GetTickCount64; tests pass their own to hold the cover's time limit still or
// run it out without waiting.

#include "capture/frame_loop.h"

namespace orvalin {

using TickCount = ULONGLONG (*)();

void runFrameLoopWithClock(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                           HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                           CaptureRestart& restart, TickCount tickCount);

} // namespace orvalin
