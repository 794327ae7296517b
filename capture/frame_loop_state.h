#pragma once

// What one frame loop keeps between its iterations; the geometry step shares it.

#include "capture/geometry.h"
#include "capture/metrics.h"
#include "capture/overlay.h"
#include "capture/placement_trace.h"
#include "capture/shown_frame.h"
#include "capture/target_hooks.h"
#include "capture/virtual_desktop.h"
#include "capture/winrt_capture.h"
#include "model/effects.h"

#include <windows.h>
#include <wrl/client.h>

#include <array>
#include <cstdint>

namespace orvalin {

// The rectangles the window-edge trace wrote last.
struct EdgeTrace {
    RECT content{};
    RECT bounds{};
    RECT overlay{};
};

struct FrameLoopState {
    Overlay overlay;
    // wake, stop, session, display and the device's removed event where it has one: the
    // order is the wait's priority.
    std::array<HANDLE, 5> handles{};
    DWORD handleCount = 0;
    HookState hooks;
    OverlayDesktop overlayDesktop;
    EffectSnapshot current{};
    EffectSnapshot lastPresented{}; // all off
    bool active = false;
    bool contentReady = false; // the shown frame has a crop that fits the present geometry
    bool waitingForGeometry = false;
    ULONGLONG coverDeadline = 0; // 0: no restore cover up
    ULONGLONG unfittingSince = 0; // when a frame was first dropped since the last one copied; 0: none
    ULONGLONG (*tickCount)() = GetTickCount64; // the clock of coverDeadline and unfittingSince
    DWORD windowPollMs = 0;
    PlacementCause cause = PlacementCause::message; // what woke this iteration
    RECT lastCrop{};
    RECT shownCrop{}; // of the content in the shown frame; empty before the first
    Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> heldFrame; // this iteration's
    ShownFrame shown;
    uint32_t framesSubmitted = 0;
    FrameMetrics metrics{};

    // This iteration's geometry, and the geometry step's own memory.
    TargetGeometry geometry;
    bool lastMoveSizing = false;
    EdgeTrace lastEdge;
};

} // namespace orvalin
