#include "devhost/frame_pool.h"

#include "devhost/capture_frame.h"
#include "devhost/capture_item.h"
#include "devhost/capture_session.h"
#include "devhost/faults.h"
#include "devhost/vertical_blank.h"

#include <algorithm>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {
namespace {

HRESULT deviceOf(winrt::IDirect3DDevice* device, ComPtr<ID3D11Device>& d3dDevice)
{
    ComPtr<winrt::IDirect3DDxgiInterfaceAccess> access;
    if (!device || FAILED(device->QueryInterface(__uuidof(winrt::IDirect3DDxgiInterfaceAccess),
                                                 reinterpret_cast<void**>(access.GetAddressOf())))) {
        return E_INVALIDARG;
    }
    return access->GetInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(d3dDevice.ReleaseAndGetAddressOf()));
}

HRESULT checkParameters(winrt::DirectXPixelFormat format, INT32 buffers, winrt::SizeInt32 size)
{
    const bool valid = format == winrt::DirectXPixelFormat_B8G8R8A8UIntNormalized && buffers > 0
        && size.Width > 0 && size.Height > 0;
    return valid ? S_OK : E_INVALIDARG;
}

ComPtr<ID3D11Texture2D> createTexture(ID3D11Device* device, winrt::SizeInt32 size)
{
    const D3D11_TEXTURE2D_DESC description{static_cast<UINT>(size.Width),
                                           static_cast<UINT>(size.Height),
                                           1,
                                           1,
                                           DXGI_FORMAT_B8G8R8A8_UNORM,
                                           {1, 0},
                                           D3D11_USAGE_DEFAULT,
                                           D3D11_BIND_SHADER_RESOURCE,
                                           0,
                                           0};
    ComPtr<ID3D11Texture2D> texture;
    checkHresult(device->CreateTexture2D(&description, nullptr, &texture));
    return texture;
}

bool sameSize(winrt::SizeInt32 a, winrt::SizeInt32 b)
{
    return a.Width == b.Width && a.Height == b.Height;
}

} // namespace

FramePool::FramePool(ComPtr<ID3D11Device> device, INT32 buffers, winrt::SizeInt32 size)
    : device_(std::move(device))
{
    buffers_->free.resize(static_cast<size_t>(buffers));
    buffers_->size = size;
    fillEmptyBuffers();
}

// The empty buffers get their textures on the thread that creates or recreates the pool.
// Made when a capture first needed one, a texture waited on the capturing thread for
// Wine's one Direct3D lock behind the other devices' work (50-120 ms while ten workers
// switched their effects on), and every session's capture of that blank waited with it.
// One that cannot be made now is made when it is taken.
void FramePool::fillEmptyBuffers()
{
    for (std::shared_ptr<PoolBuffer>& buffer : buffers_->free) {
        if (!buffer) {
            try {
                buffer = std::make_shared<PoolBuffer>(createTexture(device_.Get(), buffers_->size));
            } catch (...) {
                return;
            }
        }
    }
}

// Here, on the recreating thread: one free buffer of the old size stays for the
// transitional frame, the others get textures of the new size.
void FramePool::dropOldSizeBuffers(std::vector<std::shared_ptr<PoolBuffer>>& dropped)
{
    bool keptOne = !transitional_;
    for (std::shared_ptr<PoolBuffer>& buffer : buffers_->free) {
        if (buffer && !sameSize(buffer->size(), buffers_->size)) {
            if (keptOne) {
                dropped.push_back(std::move(buffer));
            }
            keptOne = true;
        }
    }
}

HRESULT FramePool::create(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format, INT32 buffers,
                          winrt::SizeInt32 size, winrt::IDirect3D11CaptureFramePool** result)
{
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    ComPtr<ID3D11Device> d3dDevice;
    if (const HRESULT hr = deviceOf(device, d3dDevice); FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = checkParameters(format, buffers, size); FAILED(hr)) {
        return hr;
    }
    return guarded([&] {
        *result = new FramePool(std::move(d3dDevice), buffers, size);
        return S_OK;
    });
}

void* FramePool::findInterface(REFIID iid)
{
    return iid == __uuidof(FramePool) ? this : RuntimeObject::findInterface(iid);
}

HRESULT FramePool::Recreate(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format, INT32 buffers,
                            winrt::SizeInt32 size)
{
    if (const HRESULT fault = faultResult(EntryPoint::Recreate); FAILED(fault)) {
        return fault;
    }
    if (closed()) {
        return objectClosedError;
    }
    ComPtr<ID3D11Device> d3dDevice;
    if (const HRESULT hr = deviceOf(device, d3dDevice); FAILED(hr)) {
        return hr;
    }
    if (const HRESULT hr = checkParameters(format, buffers, size); FAILED(hr)) {
        return hr;
    }
    const std::lock_guard lock(mutex_);
    if (closed()) {
        return objectClosedError;
    }
    std::vector<std::shared_ptr<PoolBuffer>> dropped;
    const std::lock_guard buffersLock(buffers_->mutex);
    transitional_ = !sameSize(size, buffers_->size);
    device_ = std::move(d3dDevice);
    recreated_ = true;
    ++buffers_->generation;
    buffers_->size = size;
    return guarded([&] {
        buffers_->free.resize(static_cast<size_t>(buffers));
        dropOldSizeBuffers(dropped);
        fillEmptyBuffers();
        return S_OK;
    });
}

HRESULT FramePool::TryGetNextFrame(winrt::IDirect3D11CaptureFrame** result)
{
    if (const HRESULT fault = faultResult(EntryPoint::TryGetNextFrame); FAILED(fault)) {
        return fault;
    }
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    if (closed()) {
        return objectClosedError;
    }
    const std::lock_guard lock(mutex_);
    if (!queue_.empty()) {
        *result = queue_.front().Detach();
        queue_.pop_front();
    }
    return S_OK;
}

HRESULT FramePool::add_FrameArrived(winrt::IFrameArrivedHandler* handler, EventRegistrationToken* token)
{
    if (const HRESULT fault = faultResult(EntryPoint::AddFrameArrived); FAILED(fault)) {
        return fault;
    }
    if (closed()) {
        return objectClosedError;
    }
    return guarded([&] { return frameArrived_.add(handler, token); });
}

HRESULT FramePool::remove_FrameArrived(EventRegistrationToken token)
{
    if (const HRESULT fault = faultResult(EntryPoint::RemoveFrameArrived); FAILED(fault)) {
        return fault;
    }
    return guarded([&] {
        frameArrived_.remove(token);
        return S_OK;
    });
}

HRESULT FramePool::CreateCaptureSession(winrt::IGraphicsCaptureItem* item, winrt::IGraphicsCaptureSession** result)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateCaptureSession); FAILED(fault)) {
        return fault;
    }
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    if (closed()) {
        return objectClosedError;
    }
    const ComPtr<CaptureItem> captureItem = implementationOf<CaptureItem>(item);
    if (!captureItem) {
        return E_INVALIDARG;
    }
    return guarded([&] {
        *result = CaptureSession::create(captureItem, this).Detach();
        return S_OK;
    });
}

// A free-threaded pool has no dispatcher queue.
HRESULT FramePool::get_DispatcherQueue(IInspectable** value)
{
    if (!value) {
        return E_POINTER;
    }
    *value = nullptr;
    return S_OK;
}

HRESULT FramePool::Close()
{
    if (const HRESULT fault = faultResult(EntryPoint::PoolClose); FAILED(fault)) {
        return fault;
    }
    closed_.store(true);
    // The device and the textures go on the closing thread: under Wine a device let go of
    // last on a capturing thread stayed allocated (about 130 MB), and so did a texture the
    // consumer's context had written. An offer in flight has queued its frame by now.
    ComPtr<ID3D11Device> device;
    std::deque<ComPtr<CaptureFrame>> queued;
    std::vector<std::shared_ptr<PoolBuffer>> free;
    const std::lock_guard offerLock(offerMutex_);
    const std::lock_guard lock(mutex_);
    device.Swap(device_);
    queued.swap(queue_);
    const std::lock_guard buffersLock(buffers_->mutex);
    ++buffers_->generation;
    free.swap(buffers_->free);
    return S_OK;
}

HRESULT FramePool::GetWeakReference(winrt::IWeakReference** reference)
{
    return guarded([&] { return makeWeakReference(reference); });
}

bool FramePool::hasFreeBuffer() const
{
    const std::lock_guard lock(buffers_->mutex);
    return !buffers_->free.empty();
}

std::shared_ptr<PoolBuffer> FramePool::takeBuffer()
{
    std::vector<std::shared_ptr<PoolBuffer>>& free = buffers_->free;
    if (free.empty()) {
        return nullptr;
    }
    const auto hasOldSize = [&](const std::shared_ptr<PoolBuffer>& buffer) {
        return buffer && !sameSize(buffer->size(), buffers_->size);
    };
    auto taken = transitional_ ? std::ranges::find_if(free, hasOldSize) : free.end();
    const bool keepsOldSize = taken != free.end();
    if (!keepsOldSize) {
        taken = free.end() - 1;
    }
    std::shared_ptr<PoolBuffer> buffer = std::move(*taken);
    free.erase(taken);
    transitional_ = false;
    if (!keepsOldSize && (!buffer || hasOldSize(buffer))) {
        buffer = std::make_shared<PoolBuffer>(createTexture(device_.Get(), buffers_->size));
    }
    return buffer;
}

// The buffer is filled outside the pool's lock, so that taking frames never waits for it.
bool FramePool::offer(const Canvas& content, bool contentChanged, int64_t blank)
{
    std::unique_lock offerLock(offerMutex_);
    std::unique_ptr<BufferHold> hold;
    {
        const std::lock_guard lock(mutex_);
        if (closed() || !(contentChanged || recreated_)) {
            return false;
        }
        const std::lock_guard buffersLock(buffers_->mutex);
        std::shared_ptr<PoolBuffer> buffer = takeBuffer();
        if (!buffer) {
            return false;
        }
        recreated_ = recreated_ && !sameSize(buffer->size(), buffers_->size);
        hold = std::make_unique<BufferHold>(buffers_, std::move(buffer));
    }
    hold->buffer()->fill(content);
    const winrt::TimeSpan time{counterTo100ns(blank)};
    const winrt::SizeInt32 contentSize{content.width(), content.height()};
    auto surface = makeObject<CaptureSurface>(hold->buffer());
    auto frame = makeObject<CaptureFrame>(std::move(surface), contentSize, time, std::move(hold));
    {
        const std::lock_guard lock(mutex_);
        queue_.push_back(std::move(frame));
    }
    offerLock.unlock();
    frameArrived_.raise(static_cast<winrt::IDirect3D11CaptureFramePool*>(this));
    return true;
}

HRESULT FramePoolFactory::CreateFreeThreaded(winrt::IDirect3DDevice* device, winrt::DirectXPixelFormat format,
                                             INT32 buffers, winrt::SizeInt32 size,
                                             winrt::IDirect3D11CaptureFramePool** result)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateFreeThreaded); FAILED(fault)) {
        return fault;
    }
    return FramePool::create(device, format, buffers, size, result);
}

} // namespace orvalin::devhost
