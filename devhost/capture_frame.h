#pragma once

#include "devhost/com_object.h"
#include "devhost/frame_pool.h"
#include "devhost/live_objects.h"

#include <d3d11.h>

#include <memory>
#include <mutex>
#include <vector>

namespace orvalin::devhost {

// One of the pool's buffers: a texture and the pixels last captured for it. The pixels
// reach the texture only when a consumer first asks for it, through the immediate
// context of its device on the consumer's thread, which owns that context; so the
// capturing threads never touch a context.
class PoolBuffer {
public:
    explicit PoolBuffer(Microsoft::WRL::ComPtr<ID3D11Texture2D> texture);

    winrt::SizeInt32 size() const noexcept { return size_; }
    // The content placed at the texture's top-left corner; what lies beyond the texture
    // is cut off, what the content does not cover is transparent black.
    void fill(const Canvas& content);
    // The texture, holding the pixels last filled in.
    Microsoft::WRL::ComPtr<ID3D11Texture2D> texture();

private:
    std::mutex mutex_;
    const Microsoft::WRL::ComPtr<ID3D11Texture2D> texture_;
    const winrt::SizeInt32 size_;
    std::vector<uint32_t> pixels_;
    bool pending_ = false; // pixels_ are not in the texture yet
    const Alive alive_{LiveKind::PoolBuffer};
};

// One of the pool's buffers, taken by a frame and given back when the frame goes. Made
// with the pool's buffer lock held.
class BufferHold {
public:
    BufferHold(std::shared_ptr<PoolBuffers> buffers, std::shared_ptr<PoolBuffer> buffer);
    ~BufferHold();
    BufferHold(const BufferHold&) = delete;
    BufferHold& operator=(const BufferHold&) = delete;

    const std::shared_ptr<PoolBuffer>& buffer() const noexcept { return buffer_; }

private:
    std::shared_ptr<PoolBuffers> buffers_;
    std::shared_ptr<PoolBuffer> buffer_;
    uint64_t generation_;
};

// A captured texture as the Windows Runtime hands it out.
class CaptureSurface final
    : public RuntimeObject<winrt::IDirect3DSurface, winrt::IDirect3DDxgiInterfaceAccess, winrt::IClosable,
                           IAgileObject> {
public:
    explicit CaptureSurface(std::shared_ptr<PoolBuffer> buffer) : buffer_(std::move(buffer)) {}

    HRESULT STDMETHODCALLTYPE get_Description(winrt::Direct3DSurfaceDescription* value) override;
    HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    std::shared_ptr<PoolBuffer> buffer() const;

    mutable std::mutex mutex_;
    std::shared_ptr<PoolBuffer> buffer_; // null once closed
    const Alive alive_{LiveKind::CaptureSurface};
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
    const Alive alive_{LiveKind::CaptureFrame};
};

} // namespace orvalin::devhost
