#pragma once

#include "base/uuid.h"
#include "devhost/canvas.h"
#include "devhost/com_object.h"
#include "devhost/event_handlers.h"
#include "devhost/live_objects.h"

#include <d3d11.h>

#include <atomic>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

namespace orvalin::devhost {

class CaptureFrame;
class PoolBuffer;

// The pool's free buffers, shared with the frames that hold one; null until a buffer is
// first needed. Buffers of an earlier generation (before a Recreate) do not come back,
// and neither does one of another size than the pool's: a frame lets go of it where it
// is released, on the consumer's thread, never on a capturing thread (under Wine 8 a
// texture the consumer's context wrote and a capturing thread let go of last kept its
// memory).
struct PoolBuffers {
    std::mutex mutex;
    std::vector<std::shared_ptr<PoolBuffer>> free;
    uint64_t generation = 0;
    winrt::SizeInt32 size{}; // the pool's
};

// A free-threaded frame pool: a frame is made only into a free buffer and holds it
// until it is closed or released; FrameArrived is raised on the capturing thread. The
// buffers' textures are made once and filled again for every frame; the first frame
// after a Recreate that changed the size still has a texture of the old size, as the
// system's surface in flight during a live resize has.
struct FramePool final
    : public RuntimeObject<winrt::IDirect3D11CaptureFramePool, winrt::IClosable, winrt::IWeakReferenceSource,
                           IAgileObject> {
public:
    static HRESULT create(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format, INT32 buffers,
                          winrt::SizeInt32 size, winrt::IDirect3D11CaptureFramePool** result);

    HRESULT STDMETHODCALLTYPE Recreate(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format,
                                       INT32 buffers, winrt::SizeInt32 size) override;
    HRESULT STDMETHODCALLTYPE TryGetNextFrame(winrt::IDirect3D11CaptureFrame** result) override;
    HRESULT STDMETHODCALLTYPE add_FrameArrived(winrt::IFrameArrivedHandler* handler,
                                               EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE CreateCaptureSession(winrt::IGraphicsCaptureItem* item,
                                                   winrt::IGraphicsCaptureSession** result) override;
    HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** value) override;
    HRESULT STDMETHODCALLTYPE Close() override;
    HRESULT STDMETHODCALLTYPE GetWeakReference(winrt::IWeakReference** reference) override;

    bool closed() const noexcept { return closed_.load(); }
    bool hasFreeBuffer() const;
    // Makes a frame of the canvas, whose size is the item's size when it was read at the
    // vertical blank `blank`, when the content changed (or no frame of the pool's size
    // was made since it was created or recreated) and a buffer is free; raises
    // FrameArrived. True when a frame was made.
    bool offer(const Canvas& content, bool contentChanged, int64_t blank);

private:
    FramePool(Microsoft::WRL::ComPtr<ID3D11Device> device, INT32 buffers, winrt::SizeInt32 size);
    void* findInterface(REFIID iid) override;
    // A free buffer for the next frame, under both locks; null when none is free.
    std::shared_ptr<PoolBuffer> takeBuffer();
    void dropOldSizeBuffers(std::vector<std::shared_ptr<PoolBuffer>>& dropped);
    void fillEmptyBuffers();

    std::mutex offerMutex_; // held by an offer from taking a buffer to queuing its frame
    mutable std::mutex mutex_;
    Microsoft::WRL::ComPtr<ID3D11Device> device_; // null once closed
    bool recreated_ = true;     // the next frame comes whatever the content
    bool transitional_ = false; // the next frame keeps a texture of the size before Recreate
    std::deque<Microsoft::WRL::ComPtr<CaptureFrame>> queue_;
    const std::shared_ptr<PoolBuffers> buffers_ = std::make_shared<PoolBuffers>();
    EventHandlers<winrt::IFrameArrivedHandler> frameArrived_;
    std::atomic<bool> closed_{false};
    const Alive alive_{LiveKind::FramePool};
};

// The activation factory of Direct3D11CaptureFramePool.
class FramePoolFactory final : public RuntimeObject<winrt::IDirect3D11CaptureFramePoolStatics2, IAgileObject> {
public:
    HRESULT STDMETHODCALLTYPE CreateFreeThreaded(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format,
                                                 INT32 buffers, winrt::SizeInt32 size,
                                                 winrt::IDirect3D11CaptureFramePool** result) override;
};

} // namespace orvalin::devhost

ORVALIN_UUID(FramePool, "05db5cab-510d-4f6f-8724-b0c7677926fc", orvalin::devhost)
