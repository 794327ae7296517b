#pragma once

// One Windows Graphics Capture session for one target: its item, a free-threaded
// frame pool, the session, and the two handlers that wake the worker.

#include "base/handle.h"
#include "capture/device.h"
#include "capture/options.h"
#include "capture/winrt_capture.h"

#include <atomic>
#include <memory>

namespace orvalin {

// The wake-up record shared by a session and its two handlers; it lives until the
// last of them lets go.
struct Wake {
    Wake();

    UniqueHandle event;              // auto reset; set by both handlers
    std::atomic<bool> closed{false}; // the item was closed
};

class LiveCapture {
public:
    // The frame the overlay shows keeps its buffer: two stay for the capture.
    static constexpr INT32 bufferCount = 3;
    static constexpr winrt::DirectXPixelFormat pixelFormat = winrt::DirectXPixelFormat_B8G8R8A8UIntNormalized;

    // On return the session is capturing.
    LiveCapture(const Device& device, const Options& options);
    ~LiveCapture();
    LiveCapture(const LiveCapture&) = delete;
    LiveCapture& operator=(const LiveCapture&) = delete;

    // Gives the pool buffers of a new size; the session stays the same.
    void recreatePool(winrt::SizeInt32 size);

    std::shared_ptr<Wake> wake;
    Microsoft::WRL::ComPtr<winrt::IGraphicsCaptureItem> item;
    Microsoft::WRL::ComPtr<winrt::IDirect3DDevice> direct3DDevice;
    Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFramePool> framePool;
    Microsoft::WRL::ComPtr<winrt::IGraphicsCaptureSession> session;
    winrt::EventRevoker closedRevoker;
    winrt::EventRevoker frameArrivedRevoker;
    winrt::SizeInt32 poolSize{};
};

} // namespace orvalin
