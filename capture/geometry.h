#pragma once

// Where a target's content lies on screen now, which screen rectangle its capture
// surface stands for, and the rectangles the overlay takes from them.

#include "capture/options.h"
#include "capture/overlay.h"
#include "capture/target_hooks.h"
#include "capture/winrt_capture.h"

#include <windows.h>
#include <d3d11.h>
#include <wrl/client.h>

#include <optional>

namespace orvalin {

struct TargetGeometry {
    bool available = false;
    RECT content{}; // a window's client area or the region, in screen pixels
    RECT bounds{};  // the screen rectangle of the capture surface
};

// Failing window queries only make the geometry unavailable.
TargetGeometry queryTargetGeometry(const Options& options);

// The monitor the window is on, or nearest to; false when it cannot be read.
bool nearestMonitor(HWND window, MONITORINFO& info);

// The content's place inside a captured frame.
RECT cropOf(const TargetGeometry& geometry);

// The overlay window of a window target: the content, or while the user drags the
// target, the content grown by a margin on every side and kept on the virtual screen,
// never smaller than the content.
RECT coverRect(const RECT& content, const HookState& hooks);
inline constexpr int moveSizeMargin = 32;

// Where a window that leaves the minimised state will be, in screen pixels.
std::optional<RECT> restoredRect(const WINDOWPLACEMENT& placement, const MONITORINFO& monitor, bool toolWindow);
std::optional<RECT> restoredRect(HWND target);

Microsoft::WRL::ComPtr<ID3D11Texture2D> frameTexture(winrt::IDirect3D11CaptureFrame* frame);

// One trace line for a frame dropped for `reason`; a texture that cannot be had is 0x0.
void logGeometryMismatch(const wchar_t* reason, winrt::IDirect3D11CaptureFrame* frame, winrt::SizeInt32 contentSize,
                         winrt::SizeInt32 poolSize, const RECT& bounds, const RECT& crop, const Overlay& overlay);

} // namespace orvalin
