#pragma once

#include "devhost/com_object.h"
#include "devhost/frame_pool.h"

#include <d3d11.h>

#include <memory>
#include <mutex>

namespace orvalin::devhost {

// One of the pool's buffers, taken by a frame with its texture and given back when the
// frame goes. Made with the pool's buffer lock held.
class BufferHold {
public:
    BufferHold(std::shared_ptr<PoolBuffers> buffers, Microsoft::WRL::ComPtr<ID3D11Texture2D> texture);
    ~BufferHold();
    BufferHold(const BufferHold&) = delete;
    BufferHold& operator=(const BufferHold&) = delete;

    ID3D11Texture2D* texture() const noexcept { return texture_.Get(); }

private:
    std::shared_ptr<PoolBuffers> buffers_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
    uint64_t generation_;
};

// A captured texture as the Windows Runtime hands it out.
class CaptureSurface final
    : public RuntimeObject<winrt::IDirect3DSurface, winrt::IDirect3DDxgiInterfaceAccess, winrt::IClosable,
                           IAgileObject> {
public:
    explicit CaptureSurface(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture) : texture_(std::move(texture)) {}

    HRESULT STDMETHODCALLTYPE get_Description(winrt::Direct3DSurfaceDescription* value) override;
    HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture() const;

    mutable std::mutex mutex_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_; // null once closed
};

class CaptureFrame final : public RuntimeObject<winrt::IDirect3D11CaptureFrame, winrt::IClosable, IAgileObject> {
public:
    CaptureFrame(Microsoft::WRL::ComPtr<CaptureSurface> surface, winrt::SizeInt32 contentSize,
                 winrt::TimeSpan time, std::unique_ptr<BufferHold> buffer);

    HRESULT STDMETHODCALLTYPE get_Surface(winrt::IDirect3DSurface** value) override;
    HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(winrt::TimeSpan* value) override;
    HRESULT STDMETHODCALLTYPE get_ContentSize(winrt::SizeInt32* value) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    bool isClosed() const;

    mutable std::mutex mutex_;
    Microsoft::WRL::ComPtr<CaptureSurface> surface_; // null once closed
    const winrt::SizeInt32 contentSize_;
    const winrt::TimeSpan time_;
    std::unique_ptr<BufferHold> buffer_;
};

} // namespace orvalin::devhost
