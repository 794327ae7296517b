#include "capture/geometry_step.h"

#include "base/errors.h"
#include "capture/captured_area.h"
#include "capture/host_calls.h"

#include <cstdint>
#include <cwchar>
#include <optional>
#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

// A restore cover stays up this long while the window still reports no geometry, and
// an older picture stays over the window no longer while its frames do not fit.
constexpr ULONGLONG restoreCoverMs = 250;

bool sameSize(winrt::SizeInt32 a, winrt::SizeInt32 b)
{
    return a.Width == b.Width && a.Height == b.Height;
}

void traceMoveSize(FrameLoopState& loop, const Options& options)
{
    if (!options.traceGeometry || loop.hooks.moveSizing == loop.lastMoveSizing) {
        return;
    }
    std::wprintf(L"move-size %ls tick=%llu\n", loop.hooks.moveSizing ? L"start" : L"end", GetTickCount64());
    loop.lastMoveSizing = loop.hooks.moveSizing;
}

// Only the black backdrop shows over the restored rectangle until a frame fits.
void putUpRestoreCover(FrameLoopState& loop, const Options& options)
{
    if (!loop.hooks.restorePending) {
        return;
    }
    loop.hooks.restorePending = false;
    if (!loop.active) {
        return;
    }
    const std::optional<RECT> restored = restoredRect(options.window);
    if (!restored) {
        return;
    }
    placeTraced(loop.overlay, options, PlacementCause::restore,
                [&] { loop.overlay.arrange(*restored, *restored, options.window, true, true); });
    loop.coverDeadline = loop.tickCount() + restoreCoverMs;
    if (options.traceGeometry) {
        std::wprintf(L"restore cover tick=%llu bounds=(%ld,%ld)-(%ld,%ld)\n", GetTickCount64(), restored->left,
                     restored->top, restored->right, restored->bottom);
    }
}

GeometryResult geometryUnavailable(FrameLoopState& loop)
{
    if (loop.heldFrame) {
        countFrameDrop(loop.metrics, FrameDrop::unavailableGeometry);
    }
    loop.contentReady = false;
    loop.unfittingSince = 0; // frames that failed before do not count against a restore cover
    if (loop.coverDeadline == 0 || loop.tickCount() >= loop.coverDeadline) {
        loop.overlay.hide();
    }
    return GeometryResult::skip;
}

// Moves a visible overlay with its window before any new frame arrives.
void followTarget(FrameLoopState& loop, const Options& options)
{
    loop.coverDeadline = 0;
    if (loop.active && options.window && loop.overlay.visible) {
        const RECT& content = loop.geometry.content;
        placeTraced(loop.overlay, options, loop.cause, [&] {
            loop.overlay.arrange(content, coverRect(content, loop.hooks), options.window, false, true);
        });
    }
}

// A frame that does not fit is dropped; the reason is counted and traced.
void dropFrame(FrameLoopState& loop, LiveCapture& capture, const Options& options, FrameDrop drop,
               const wchar_t* reason, winrt::SizeInt32 contentSize, const RECT& crop)
{
    countFrameDrop(loop.metrics, drop);
    openInterruption(loop.metrics);
    if (loop.unfittingSince == 0) {
        loop.unfittingSince = loop.tickCount();
    }
    if (options.traceGeometry) {
        logGeometryMismatch(reason, loop.heldFrame.Get(), contentSize, capture.poolSize, loop.geometry.bounds, crop,
                            loop.overlay);
    }
    loop.contentReady = false;
}

// Each interruption writes at most one waiting line.
void writeWaitingLineOnce(FrameLoopState& loop, auto&& write)
{
    if (!loop.waitingForGeometry) {
        write();
    }
    loop.waitingForGeometry = true;
}

bool cropInside(const RECT& crop, winrt::SizeInt32 size)
{
    return crop.left >= 0 && crop.top >= 0 && crop.right <= size.Width && crop.bottom <= size.Height;
}

// The content's place inside a frame of this size, when the frame shows one of the
// window's rectangles with all of the content in it.
std::optional<RECT> cropInFrame(const FrameLoopState& loop, const Options& options, winrt::SizeInt32 size)
{
    const std::optional<RECT> area = capturedArea(options.window, loop.geometry.bounds, size);
    if (!area) {
        return std::nullopt;
    }
    RECT crop = loop.geometry.content;
    OffsetRect(&crop, -area->left, -area->top);
    if (!cropInside(crop, size)) {
        return std::nullopt;
    }
    return crop;
}

GeometryResult checkAndShowFrame(FrameLoopState& loop, LiveCapture& capture, const Device& device,
                                 const Options& options, const RECT& crop)
{
    winrt::SizeInt32 size{};
    inHost([&] { checkHresult(loop.heldFrame->get_ContentSize(&size)); });
    if (size.Width <= 0 || size.Height <= 0) {
        countFrameDrop(loop.metrics, FrameDrop::invalidContent);
        return GeometryResult::skip;
    }
    if (!sameSize(size, capture.poolSize)) {
        dropFrame(loop, capture, options, FrameDrop::poolResize, L"pool", size, crop);
        inHost([&] {
            winrt::close(loop.heldFrame.Get());
            capture.recreatePool(size);
        });
        return GeometryResult::skip;
    }
    const std::optional<RECT> frameCrop = cropInFrame(loop, options, size);
    if (!frameCrop) {
        dropFrame(loop, capture, options, FrameDrop::boundsMismatch, L"bounds", size, crop);
        writeWaitingLineOnce(loop, [] { std::wprintf(L"Waiting for capture and screen geometry to match.\n"); });
        return GeometryResult::skip;
    }
    const ComPtr<ID3D11Texture2D> texture = inHost([&] { return frameTexture(loop.heldFrame.Get()); });
    D3D11_TEXTURE2D_DESC description{};
    inHost([&] { texture->GetDesc(&description); });
    if (description.Format != DXGI_FORMAT_B8G8R8A8_UNORM) {
        throw std::runtime_error(unexpectedTextureFormatText);
    }
    if (description.Width < static_cast<UINT>(frameCrop->right)
        || description.Height < static_cast<UINT>(frameCrop->bottom)) {
        dropFrame(loop, capture, options, FrameDrop::textureCropMismatch, L"texture", size, crop);
        writeWaitingLineOnce(loop, [&] {
            std::wprintf(L"Dropped transitional %ux%u surface for %dx%d content\n", description.Width,
                         description.Height, size.Width, size.Height);
        });
        return GeometryResult::skip;
    }
    inHost([&] {
        loop.overlay.ensureSurfaces(device, static_cast<uint32_t>(crop.right - crop.left),
                                    static_cast<uint32_t>(crop.bottom - crop.top));
        loop.shown.show(device, loop.heldFrame, texture.Get(), POINT{frameCrop->left, frameCrop->top});
    });
    loop.shownCrop = crop;
    loop.unfittingSince = 0;
    return GeometryResult::frameFits;
}

// Frames that keep failing to fit leave the window bare rather than under an older picture.
void hideOlderPictureOnceStale(FrameLoopState& loop)
{
    if (loop.unfittingSince != 0 && loop.tickCount() >= loop.unfittingSince + restoreCoverMs) {
        loop.overlay.hide();
        loop.contentReady = false;
    }
}

} // namespace

GeometryResult geometryStep(FrameLoopState& loop, LiveCapture& capture, const Device& device, const Options& options)
{
    traceMoveSize(loop, options);
    putUpRestoreCover(loop, options);
    const RECT previousBounds = loop.geometry.bounds;
    loop.geometry = inHost([&] { return queryTargetGeometry(options); });
    if (!loop.geometry.available) {
        return geometryUnavailable(loop);
    }
    if (!EqualRect(&previousBounds, &loop.geometry.bounds)) {
        // While a window is being resized its frames come in the size it just had: only a
        // window that keeps its bounds and still gets no fitting frame has a stale picture.
        loop.unfittingSince = 0;
    }
    followTarget(loop, options);
    const RECT crop = cropOf(loop.geometry);
    if (!EqualRect(&crop, &loop.lastCrop)) {
        // A window that moves between the reads of its frame and of its client gives a
        // crop that is gone at the next read, with no new frame to follow it.
        loop.contentReady = EqualRect(&crop, &loop.shownCrop) != FALSE;
        loop.lastCrop = crop;
    }
    const GeometryResult result =
        loop.heldFrame ? checkAndShowFrame(loop, capture, device, options, crop) : GeometryResult::available;
    hideOlderPictureOnceStale(loop);
    return result;
}

void traceWindowEdge(FrameLoopState& loop, const Options& options)
{
    if (!options.window || !options.traceGeometry || !loop.overlay.visible) {
        return;
    }
    EdgeTrace now{loop.geometry.content, loop.geometry.bounds, {}};
    if (!GetWindowRect(loop.overlay.window, &now.overlay)) {
        return;
    }
    const EdgeTrace& last = loop.lastEdge;
    if (EqualRect(&now.content, &last.content) && EqualRect(&now.bounds, &last.bounds)
        && EqualRect(&now.overlay, &last.overlay)) {
        return;
    }
    const bool immediatelyAbove = GetWindow(loop.overlay.window, GW_HWNDNEXT) == options.window;
    // Sixteen upper-case digits, as the Windows runtime writes %p; MinGW's own printf differs.
    std::wprintf(L"Window edge target=%016llX client=(%ld,%ld,%ld,%ld) frame=(%ld,%ld,%ld,%ld) overlay=(%ld,%ld,%ld,%ld) "
                 L"immediately-above=%d\n",
                 static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(options.window)), now.content.left, now.content.top, now.content.right,
                 now.content.bottom, now.bounds.left, now.bounds.top, now.bounds.right, now.bounds.bottom,
                 now.overlay.left, now.overlay.top, now.overlay.right, now.overlay.bottom, immediatelyAbove ? 1 : 0);
    loop.lastEdge = now;
}

} // namespace orvalin
