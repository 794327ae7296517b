#pragma once

#include "base/uuid.h"
#include "devhost/canvas.h"
#include "devhost/com_object.h"
#include "devhost/live_objects.h"

#include <d3d11.h>
#include <dxgi1_2.h>

#include <cstdint>
#include <mutex>
#include <vector>

namespace orvalin::devhost {

// A composition swap chain of the software compositor. Its one reachable buffer is a
// Direct3D 11 texture; Present copies that buffer to the image the compositor shows,
// repaints the windows that show it, and then waits for the next vertical blank. An
// opaque one's alpha is ignored; a premultiplied one is composed over what lies below.
struct SwapChain final : public ComObject<IDXGISwapChain1> {
public:
    static HRESULT create(IDXGIFactory2* factory, IUnknown* device, const DXGI_SWAP_CHAIN_DESC1* description,
                          IDXGISwapChain1** result);

    // Composes the image last presented, stretched over the rectangle, over the canvas.
    void compose(Canvas& canvas, const RECT& destination) const;
    UINT width() const noexcept { return description_.Width; }
    UINT height() const noexcept { return description_.Height; }

    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID guid, UINT size, const void* data) override;
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID guid, const IUnknown* object) override;
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID guid, UINT* size, void* data) override;
    HRESULT STDMETHODCALLTYPE GetParent(REFIID iid, void** parent) override;
    HRESULT STDMETHODCALLTYPE GetDevice(REFIID iid, void** device) override;
    HRESULT STDMETHODCALLTYPE Present(UINT syncInterval, UINT flags) override;
    HRESULT STDMETHODCALLTYPE GetBuffer(UINT index, REFIID iid, void** surface) override;
    HRESULT STDMETHODCALLTYPE SetFullscreenState(BOOL fullscreen, IDXGIOutput* target) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target) override;
    HRESULT STDMETHODCALLTYPE GetDesc(DXGI_SWAP_CHAIN_DESC* description) override;
    HRESULT STDMETHODCALLTYPE ResizeBuffers(UINT count, UINT width, UINT height, DXGI_FORMAT format,
                                            UINT flags) override;
    HRESULT STDMETHODCALLTYPE ResizeTarget(const DXGI_MODE_DESC* mode) override;
    HRESULT STDMETHODCALLTYPE GetContainingOutput(IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DXGI_FRAME_STATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE GetLastPresentCount(UINT* count) override;
    HRESULT STDMETHODCALLTYPE GetDesc1(DXGI_SWAP_CHAIN_DESC1* description) override;
    HRESULT STDMETHODCALLTYPE GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC* description) override;
    HRESULT STDMETHODCALLTYPE GetHwnd(HWND* window) override;
    HRESULT STDMETHODCALLTYPE GetCoreWindow(REFIID iid, void** window) override;
    HRESULT STDMETHODCALLTYPE Present1(UINT syncInterval, UINT flags,
                                       const DXGI_PRESENT_PARAMETERS* parameters) override;
    BOOL STDMETHODCALLTYPE IsTemporaryMonoSupported() override;
    HRESULT STDMETHODCALLTYPE GetRestrictToOutput(IDXGIOutput** output) override;
    HRESULT STDMETHODCALLTYPE SetBackgroundColor(const DXGI_RGBA* colour) override;
    HRESULT STDMETHODCALLTYPE GetBackgroundColor(DXGI_RGBA* colour) override;
    HRESULT STDMETHODCALLTYPE SetRotation(DXGI_MODE_ROTATION rotation) override;
    HRESULT STDMETHODCALLTYPE GetRotation(DXGI_MODE_ROTATION* rotation) override;

private:
    SwapChain(Microsoft::WRL::ComPtr<IDXGIFactory2> factory, Microsoft::WRL::ComPtr<ID3D11Device> device,
              const DXGI_SWAP_CHAIN_DESC1& description);
    void* findInterface(REFIID iid) override;
    // The back buffer becomes the image shown.
    void publish();

    const Microsoft::WRL::ComPtr<IDXGIFactory2> factory_;
    const Microsoft::WRL::ComPtr<ID3D11Device> device_;
    const DXGI_SWAP_CHAIN_DESC1 description_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> backBuffer_;
    Microsoft::WRL::ComPtr<ID3D11Texture2D> readback_;
    UINT presentCount_ = 0;
    mutable std::mutex imageMutex_;
    std::vector<uint32_t> image_; // BGRA rows top to bottom; black until the first present
    const Alive alive_{LiveKind::SwapChain};
};

} // namespace orvalin::devhost

ORVALIN_UUID(SwapChain, "d4e72b6d-ae53-45c7-bb95-6d753e0c3360", orvalin::devhost)
