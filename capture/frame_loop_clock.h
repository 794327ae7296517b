#pragma once

// The frame loop with its clocks passed in: runFrameLoop passes GetTickCount64 as the tick
// of its time limits (the restore cover's, the older picture's over frames that do not
// fit) and polls a window target every 16 ms; tests pass their own tick to hold a limit
// still or run it out without waiting, and a longer poll to see what moves the overlay
// without it.

#include "capture/frame_loop.h"

namespace orvalin {

using TickCount = ULONGLONG (*)();

struct LoopClock {
    TickCount tickCount = GetTickCount64;
    // A window target is polled this often even when no frame arrives, so that its overlay
    // follows the window and its end is noticed.
    DWORD windowPollMs = 16;
};

void runFrameLoopWithClock(const Device& device, EffectPipeline& pipeline, const Options& options, HANDLE stopEvent,
                           HANDLE wakeEvent, HANDLE displayEvent, EffectSettings& sharedEffects, HWND mainWindow,
                           CaptureRestart& restart, const LoopClock& clock);

} // namespace orvalin
