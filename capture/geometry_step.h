#pragma once

// Each iteration's check of a captured frame against where the target is now; a frame
// that fits becomes the shown one, read through its crop.

#include "capture/device.h"
#include "capture/frame_loop_state.h"
#include "capture/options.h"
#include "capture/session.h"

namespace orvalin {

enum class GeometryResult {
    skip,        // straight to the end of the iteration
    available,   // no frame was held
    frameFits,   // the held frame is the shown one
};

GeometryResult geometryStep(FrameLoopState& loop, LiveCapture& capture, const Device& device, const Options& options);

// For a visible window-target overlay: one line whenever one of its rectangles changed.
void traceWindowEdge(FrameLoopState& loop, const Options& options);

} // namespace orvalin
