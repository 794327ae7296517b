#pragma once

// The frame loop with the millisecond tick of its time limits (the restore cover's, the
// older picture's over frames that do not fit) passed in: runFrameLoop passes
// GetTickCount64; tests pass their own to hold a limit still or run it out without
// waiting.

#include "capture/frame_loop.h"

namespace orvalin {

using TickCount = ULONGLONG (*)();

void runFrameLoopWithClock(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                           HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                           CaptureRestart& restart, TickCount tickCount);

} // namespace orvalin
