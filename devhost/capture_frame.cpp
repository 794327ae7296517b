#include "devhost/capture_frame.h"

#include "devhost/faults.h"

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {

BufferHold::BufferHold(std::shared_ptr<PoolBuffers> buffers, ComPtr<ID3D11Texture2D> texture)
    : buffers_(std::move(buffers)), texture_(std::move(texture)), generation_(buffers_->generation)
{
}

BufferHold::~BufferHold()
{
    const std::lock_guard lock(buffers_->mutex);
    if (buffers_->generation == generation_) {
        buffers_->free.push_back(std::move(texture_));
    }
}

ComPtr<ID3D11Texture2D> CaptureSurface::texture() const
{
    const std::lock_guard lock(mutex_);
    return texture_;
}

HRESULT CaptureSurface::get_Description(winrt::Direct3DSurfaceDescription* value)
{
    if (!value) {
        return E_POINTER;
    }
    const ComPtr<ID3D11Texture2D> texture = this->texture();
    if (!texture) {
        return objectClosedError;
    }
    D3D11_TEXTURE2D_DESC description{};
    texture->GetDesc(&description);
    *value = {static_cast<INT32>(description.Width), static_cast<INT32>(description.Height),
              static_cast<winrt::DirectXPixelFormat>(description.Format),
              {static_cast<INT32>(description.SampleDesc.Count), static_cast<INT32>(description.SampleDesc.Quality)}};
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
    const ComPtr<ID3D11Texture2D> texture = this->texture();
    return texture ? texture->QueryInterface(iid, object) : objectClosedError;
}

HRESULT CaptureSurface::Close()
{
    const std::lock_guard lock(mutex_);
    texture_.Reset();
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

// The buffer goes back to the pool at once: its texture is written again for a later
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
