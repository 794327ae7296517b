#include "devhost/swap_chain.h"

#include "devhost/compositor.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/vertical_blank.h"

#include <cstring>
#include <span>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {
namespace {

constexpr UINT maximumSyncInterval = 4;

// What the compositor can show: flip-model, stretched, opaque or premultiplied
// B8G8R8A8 swap chains of at least two buffers.
bool isSupported(const DXGI_SWAP_CHAIN_DESC1& description)
{
    const bool flip = description.SwapEffect == DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL
        || description.SwapEffect == DXGI_SWAP_EFFECT_FLIP_DISCARD;
    return flip && description.Width > 0 && description.Height > 0 && description.BufferCount >= 2
        && description.Format == DXGI_FORMAT_B8G8R8A8_UNORM && description.Scaling == DXGI_SCALING_STRETCH
        && (description.AlphaMode == DXGI_ALPHA_MODE_IGNORE || description.AlphaMode == DXGI_ALPHA_MODE_PREMULTIPLIED)
        && description.SampleDesc.Count == 1
        && !description.Stereo;
}

D3D11_TEXTURE2D_DESC textureDescription(const DXGI_SWAP_CHAIN_DESC1& description, D3D11_USAGE usage, UINT bind,
                                        UINT cpuAccess)
{
    return {description.Width, description.Height, 1, 1, description.Format, {1, 0}, usage, bind, cpuAccess, 0};
}

} // namespace

SwapChain::SwapChain(ComPtr<IDXGIFactory2> factory, ComPtr<ID3D11Device> device,
                     const DXGI_SWAP_CHAIN_DESC1& description)
    : factory_(std::move(factory)), device_(std::move(device)), description_(description),
      image_(static_cast<size_t>(description.Width) * description.Height, 0xFF000000u)
{
    const D3D11_TEXTURE2D_DESC back = textureDescription(
        description_, D3D11_USAGE_DEFAULT, D3D11_BIND_RENDER_TARGET | D3D11_BIND_SHADER_RESOURCE, 0);
    checkHresult(device_->CreateTexture2D(&back, nullptr, &backBuffer_));
    const D3D11_TEXTURE2D_DESC readback = textureDescription(description_, D3D11_USAGE_STAGING, 0,
                                                             D3D11_CPU_ACCESS_READ);
    checkHresult(device_->CreateTexture2D(&readback, nullptr, &readback_));
}

HRESULT SwapChain::create(IDXGIFactory2* factory, IUnknown* device, const DXGI_SWAP_CHAIN_DESC1* description,
                          IDXGISwapChain1** result)
{
    if (!result) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *result = nullptr;
    ComPtr<ID3D11Device> d3dDevice;
    if (!factory || !device || !description
        || FAILED(device->QueryInterface(__uuidof(ID3D11Device), reinterpret_cast<void**>(d3dDevice.GetAddressOf())))
        || !isSupported(*description)) {
        return DXGI_ERROR_INVALID_CALL;
    }
    return guarded([&] {
        *result = new SwapChain(ComPtr<IDXGIFactory2>(factory), std::move(d3dDevice), *description);
        return S_OK;
    });
}

void* SwapChain::findInterface(REFIID iid)
{
    if (iid == __uuidof(SwapChain)) {
        return this;
    }
    if (iid == __uuidof(IDXGISwapChain) || iid == __uuidof(IDXGIDeviceSubObject) || iid == __uuidof(IDXGIObject)) {
        return static_cast<IDXGISwapChain1*>(this);
    }
    return ComObject::findInterface(iid);
}

void SwapChain::compose(Canvas& canvas, const RECT& destination) const
{
    const RECT whole{0, 0, canvas.width(), canvas.height()};
    RECT drawn{};
    if (!IntersectRect(&drawn, &destination, &whole)) {
        return;
    }
    const int64_t destinationWidth = destination.right - destination.left;
    const int64_t destinationHeight = destination.bottom - destination.top;
    // Nearest texel, as a stretch that neither filters nor blends.
    std::vector<uint32_t> columns;
    for (LONG x = drawn.left; x < drawn.right; ++x) {
        columns.push_back(static_cast<uint32_t>((x - destination.left) * width() / destinationWidth));
    }
    const bool premultiplied = description_.AlphaMode == DXGI_ALPHA_MODE_PREMULTIPLIED;
    const std::span<uint32_t> pixels = canvas.pixels();
    const std::lock_guard lock(imageMutex_);
    for (LONG y = drawn.top; y < drawn.bottom; ++y) {
        const auto sourceRow = static_cast<size_t>((y - destination.top) * height() / destinationHeight);
        const uint32_t* texels = &image_[sourceRow * width()];
        uint32_t* row = &pixels[static_cast<size_t>(y) * canvas.width() + drawn.left];
        for (size_t x = 0; x < columns.size(); ++x) {
            const uint32_t texel = texels[columns[x]];
            row[x] = premultiplied ? over(texel, row[x]) : texel | 0xFF000000u;
        }
    }
}

void SwapChain::publish()
{
    ComPtr<ID3D11DeviceContext> context;
    device_->GetImmediateContext(&context);
    context->CopyResource(readback_.Get(), backBuffer_.Get());
    D3D11_MAPPED_SUBRESOURCE mapped{};
    checkHresult(context->Map(readback_.Get(), 0, D3D11_MAP_READ, 0, &mapped));
    {
        const std::lock_guard lock(imageMutex_);
        for (UINT y = 0; y < height(); ++y) {
            std::memcpy(&image_[static_cast<size_t>(y) * width()],
                        static_cast<const uint8_t*>(mapped.pData) + static_cast<size_t>(y) * mapped.RowPitch,
                        static_cast<size_t>(width()) * 4);
        }
    }
    context->Unmap(readback_.Get(), 0);
}

HRESULT SwapChain::Present(UINT syncInterval, UINT flags)
{
    if (const HRESULT fault = faultResult(EntryPoint::Present); FAILED(fault)) {
        return fault;
    }
    if (syncInterval > maximumSyncInterval) {
        return DXGI_ERROR_INVALID_CALL;
    }
    if (flags & DXGI_PRESENT_TEST) {
        return S_OK;
    }
    // The image is composed and painted first, so that it is on screen at the blank
    // the present waits for.
    const HRESULT shown = guarded([&] {
        publish();
        ++presentCount_;
        repaintWindowsShowing(this);
        return S_OK;
    });
    for (UINT blank = 0; SUCCEEDED(shown) && blank < syncInterval; ++blank) {
        waitForVerticalBlank();
    }
    return shown;
}

HRESULT SwapChain::Present1(UINT syncInterval, UINT flags, const DXGI_PRESENT_PARAMETERS*)
{
    return Present(syncInterval, flags);
}

// Only buffer 0 is reachable in the flip model; it is always the one to draw into.
HRESULT SwapChain::GetBuffer(UINT index, REFIID iid, void** surface)
{
    if (const HRESULT fault = faultResult(EntryPoint::GetBuffer); FAILED(fault)) {
        return fault;
    }
    if (!surface) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *surface = nullptr;
    return index == 0 ? backBuffer_->QueryInterface(iid, surface) : DXGI_ERROR_INVALID_CALL;
}

HRESULT SwapChain::GetParent(REFIID iid, void** parent)
{
    return factory_->QueryInterface(iid, parent);
}

HRESULT SwapChain::GetDevice(REFIID iid, void** device)
{
    return device_->QueryInterface(iid, device);
}

HRESULT SwapChain::GetDesc1(DXGI_SWAP_CHAIN_DESC1* description)
{
    if (!description) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *description = description_;
    return S_OK;
}

HRESULT SwapChain::GetDesc(DXGI_SWAP_CHAIN_DESC* description)
{
    if (!description) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *description = {};
    description->BufferDesc.Width = description_.Width;
    description->BufferDesc.Height = description_.Height;
    description->BufferDesc.Format = description_.Format;
    description->SampleDesc = description_.SampleDesc;
    description->BufferUsage = description_.BufferUsage;
    description->BufferCount = description_.BufferCount;
    description->Windowed = TRUE;
    description->SwapEffect = description_.SwapEffect;
    description->Flags = description_.Flags;
    return S_OK;
}

HRESULT SwapChain::GetLastPresentCount(UINT* count)
{
    if (!count) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *count = presentCount_;
    return S_OK;
}

// A composition swap chain has no window of its own.
HRESULT SwapChain::GetHwnd(HWND* window)
{
    if (window) {
        *window = nullptr;
    }
    return DXGI_ERROR_INVALID_CALL;
}

HRESULT SwapChain::GetCoreWindow(REFIID, void** window)
{
    if (window) {
        *window = nullptr;
    }
    return DXGI_ERROR_INVALID_CALL;
}

HRESULT SwapChain::GetRestrictToOutput(IDXGIOutput** output)
{
    if (!output) {
        return DXGI_ERROR_INVALID_CALL;
    }
    *output = nullptr;
    return S_OK;
}

HRESULT SwapChain::GetFullscreenState(BOOL* fullscreen, IDXGIOutput** target)
{
    if (fullscreen) {
        *fullscreen = FALSE;
    }
    if (target) {
        *target = nullptr;
    }
    return S_OK;
}

BOOL SwapChain::IsTemporaryMonoSupported()
{
    return FALSE;
}

// What the program never asks of a composition swap chain.
HRESULT SwapChain::SetPrivateData(REFGUID, UINT, const void*) { return E_NOTIMPL; }
HRESULT SwapChain::SetPrivateDataInterface(REFGUID, const IUnknown*) { return E_NOTIMPL; }
HRESULT SwapChain::GetPrivateData(REFGUID, UINT*, void*) { return E_NOTIMPL; }
HRESULT SwapChain::SetFullscreenState(BOOL, IDXGIOutput*) { return DXGI_ERROR_INVALID_CALL; }
HRESULT SwapChain::ResizeBuffers(UINT, UINT, UINT, DXGI_FORMAT, UINT) { return E_NOTIMPL; }
HRESULT SwapChain::ResizeTarget(const DXGI_MODE_DESC*) { return DXGI_ERROR_INVALID_CALL; }
HRESULT SwapChain::GetContainingOutput(IDXGIOutput**) { return DXGI_ERROR_INVALID_CALL; }
HRESULT SwapChain::GetFrameStatistics(DXGI_FRAME_STATISTICS*) { return E_NOTIMPL; }
HRESULT SwapChain::GetFullscreenDesc(DXGI_SWAP_CHAIN_FULLSCREEN_DESC*) { return DXGI_ERROR_INVALID_CALL; }
HRESULT SwapChain::SetBackgroundColor(const DXGI_RGBA*) { return E_NOTIMPL; }
HRESULT SwapChain::GetBackgroundColor(DXGI_RGBA*) { return E_NOTIMPL; }
HRESULT SwapChain::SetRotation(DXGI_MODE_ROTATION) { return E_NOTIMPL; }
HRESULT SwapChain::GetRotation(DXGI_MODE_ROTATION*) { return E_NOTIMPL; }

HRESULT WINAPI createSwapChainForComposition(IDXGIFactory2* factory, IUnknown* device,
                                             const DXGI_SWAP_CHAIN_DESC1* description, IDXGIOutput*,
                                             IDXGISwapChain1** swapChain)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateSwapChainForComposition); FAILED(fault)) {
        return fault;
    }
    return SwapChain::create(factory, device, description, swapChain);
}

} // namespace orvalin::devhost
