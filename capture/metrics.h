#pragma once

// What one frame loop counts and, with metrics on, times; and the summary it writes
// at its end. Touched only on the worker's thread.

#include "capture/options.h"
#include "capture/winrt_capture.h"

#include <cstdint>

namespace orvalin {

struct FrameMetrics {
    bool enabled = false; // counter reads, timings and the summary
    bool trace = false;
    int64_t frequency = 0;
    int64_t start = 0;
    int64_t interruptionStart = 0; // 0 while no geometry interruption is open
    int64_t interruptionTotal = 0; // counter ticks
    int64_t interruptionLongest = 0;
    int64_t dequeueTime = 0; // when the frame kept at the last wake-up was taken
    int64_t dequeueToPresentTotal = 0; // counter ticks
    int64_t dequeueToPresentMax = 0;
    int64_t captureToPresentTotal = 0; // 100-ns units
    int64_t captureToPresentMax = 0;
    uint32_t acquired = 0;
    uint32_t superseded = 0;
    uint32_t unavailableGeometry = 0;
    uint32_t invalidContent = 0;
    uint32_t poolResize = 0;
    uint32_t boundsMismatch = 0;
    uint32_t textureCropMismatch = 0;
    uint32_t recovered = 0;
    uint32_t timedFrames = 0;
    uint32_t lateTimestamps = 0;
    uint64_t kernelTimeStart = 0; // 100-ns units
    uint64_t userTimeStart = 0;
    bool processTimesValid = false;
};

// Why the geometry step dropped a frame.
enum class FrameDrop { unavailableGeometry, invalidContent, poolResize, boundsMismatch, textureCropMismatch };

// Resets every field; with metrics on, reads the counter and the process times.
void startMetrics(FrameMetrics& metrics, const Options& options);

void countFrameTaken(FrameMetrics& metrics);
void countFrameSuperseded(FrameMetrics& metrics);
void countFrameDrop(FrameMetrics& metrics, FrameDrop reason);

// Stamps the start of a geometry interruption unless one is already open.
void openInterruption(FrameMetrics& metrics);

// After a taken frame was presented: its delays, and the end of an open interruption.
void recordPresentedFrame(FrameMetrics& metrics, winrt::IDirect3D11CaptureFrame* frame);

// "Frames submitted" and, with metrics on, the summary headed by the target's name,
// written whole so that the lines of workers ending together never mix.
void printLoopEnd(const FrameMetrics& metrics, const Options& target, uint32_t framesSubmitted);

} // namespace orvalin
