#include "devhost/capture_frame.h"

#include "devhost/faults.h"

#include <algorithm>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {

namespace {

winrt::SizeInt32 sizeOf(ID3D11Texture2D* texture)
{
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    return {static_cast<INT32>(description.Width), static_cast<INT32>(description.Height)};
}

} // namespace

PoolBuffer::PoolBuffer(ComPtr<ID3D11Texture2D> texture) : texture_(std::move(texture)), size_(sizeOf(texture_.Get()))
{
}

void PoolBuffer::fill(const Canvas& content)
{
    const std::lock_guard lock(mutex_);
    pixels_.assign(static_cast<size_t>(size_.Width) * size_.Height, 0);
    const int width = std::min(content.width(), size_.Width);
    const int height = std::min(content.height(), size_.Height);
    for (int y = 0; y < height; ++y) {
        std::copy_n(content.pixels().data() + static_cast<size_t>(y) * content.width(), width,
                    pixels_.begin() + static_cast<ptrdiff_t>(y) * size_.Width);
    }
    pending_ = true;
}

ComPtr<ID3D11Texture2D> PoolBuffer::texture()
{
    const std::lock_guard lock(mutex_);
    if (pending_) {
        ComPtr<ID3D11Device> device;
        texture_->GetDevice(&device);
        ComPtr<ID3D11DeviceContext> context;
        device->GetImmediateContext(&context);
        context->UpdateSubresource(texture_.Get(), 0, nullptr, pixels_.data(), static_cast<UINT>(size_.Width) * 4, 0);
        pending_ = false;
    }
    return texture_;
}

BufferHold::BufferHold(std::shared_ptr<PoolBuffers> buffers, std::shared_ptr<PoolBuffer> buffer)
    : buffers_(std::move(buffers)), buffer_(std::move(buffer)), generation_(buffers_->generation)
{
}

BufferHold::~BufferHold()
{
    std::shared_ptr<PoolBuffer> dropped;
    const std::lock_guard lock(buffers_->mutex);
    if (buffers_->generation != generation_) {
        return;
    }
    const winrt::SizeInt32 size = buffer_->size();
    if (size.Width != buffers_->size.Width || size.Height != buffers_->size.Height) {
        dropped.swap(buffer_); // the slot stays; a texture of the pool's size is made when it is taken
    }
    buffers_->free.push_back(std::move(buffer_));
}

std::shared_ptr<PoolBuffer> CaptureSurface::buffer() const
{
    const std::lock_guard lock(mutex_);
    return buffer_;
}

HRESULT CaptureSurface::get_Description(winrt::Direct3DSurfaceDescription* value)
{
    if (!value) {
        return E_POINTER;
    }
    const std::shared_ptr<PoolBuffer> buffer = this->buffer();
    if (!buffer) {
        return objectClosedError;
    }
    *value = {buffer->size().Width, buffer->size().Height, winrt::DirectXPixelFormat_B8G8R8A8UIntNormalized, {1, 0}};
    return S_OK;
}

HRESULT CaptureSurface::GetInterface(REFIID iid, void** object)
{
    if (const HRESULT fault = faultResult(EntryPoint::SurfaceGetInterface); FAILED(fault)) {
        return fault;
    }
    if (!object) {
        return E_POINTER;
    }
    *object = nullptr;
    const std::shared_ptr<PoolBuffer> buffer = this->buffer();
    return buffer ? guarded([&] { return buffer->texture()->QueryInterface(iid, object); }) : objectClosedError;
}

HRESULT CaptureSurface::Close()
{
    const std::lock_guard lock(mutex_);
    buffer_.reset();
    return S_OK;
}

CaptureFrame::CaptureFrame(ComPtr<CaptureSurface> surface, winrt::SizeInt32 contentSize, winrt::TimeSpan time,
                           std::unique_ptr<BufferHold> buffer)
    : surface_(std::move(surface)), contentSize_(contentSize), time_(time), buffer_(std::move(buffer))
{
}

bool CaptureFrame::isClosed() const
{
    const std::lock_guard lock(mutex_);
    return !surface_;
}

HRESULT CaptureFrame::get_Surface(winrt::IDirect3DSurface** value)
{
    if (const HRESULT fault = faultResult(EntryPoint::FrameSurface); FAILED(fault)) {
        return fault;
    }
    if (!value) {
        return E_POINTER;
    }
    const std::lock_guard lock(mutex_);
    *value = nullptr;
    return surface_ ? surface_.CopyTo(value) : objectClosedError;
}

namespace {

// A value the frame was made with, readable while the frame is open.
template <typename Value>
HRESULT frameProperty(EntryPoint entry, bool closed, const Value& stored, Value* value)
{
    if (const HRESULT fault = faultResult(entry); FAILED(fault)) {
        return fault;
    }
    if (!value) {
        return E_POINTER;
    }
    if (closed) {
        return objectClosedError;
    }
    *value = stored;
    return S_OK;
}

} // namespace

HRESULT CaptureFrame::get_SystemRelativeTime(winrt::TimeSpan* value)
{
    return frameProperty(EntryPoint::FrameSystemRelativeTime, isClosed(), time_, value);
}

HRESULT CaptureFrame::get_ContentSize(winrt::SizeInt32* value)
{
    return frameProperty(EntryPoint::FrameContentSize, isClosed(), contentSize_, value);
}

// The buffer goes back to the pool at once: its texture is filled again for a later
// frame, whoever still holds it.
HRESULT CaptureFrame::Close()
{
    if (const HRESULT fault = faultResult(EntryPoint::FrameClose); FAILED(fault)) {
        return fault;
    }
    ComPtr<CaptureSurface> surface;
    std::unique_ptr<BufferHold> buffer;
    {
        const std::lock_guard lock(mutex_);
        surface = std::move(surface_);
        buffer = std::move(buffer_);
    }
    return S_OK;
}

} // namespace orvalin::devhost
