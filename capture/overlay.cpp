#include "capture/overlay.h"

#include "base/errors.h"
#include "platform/platform.h"

#include <stdexcept>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

// The system paints every window that composes with a lost device. What the check
// finds waits in the overlay for the frame loop, since nothing may leave this procedure.
void checkCompositionAtPaint(HWND window)
{
    auto* overlay = reinterpret_cast<Overlay*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!overlay || !overlay->compositionDevice || FAILED(overlay->compositionState)) {
        return;
    }
    BOOL valid = FALSE;
    const HRESULT hr = overlay->compositionDevice->CheckDeviceState(&valid);
    overlay->compositionState = FAILED(hr) ? hr : valid ? S_OK : DXGI_ERROR_DEVICE_REMOVED;
}

LRESULT CALLBACK overlayProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case WM_PAINT:
        checkCompositionAtPaint(window);
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_MOUSEACTIVATE:
        return MA_NOACTIVATE;
    // Only the worker closes, moves and sizes its overlay: anyone can post a close, a
    // minimise or the start of a move loop, which would hold the worker until a click.
    case WM_CLOSE:
    case WM_SYSCOMMAND:
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

ATOM registerOverlayClass()
{
    WNDCLASSW description{};
    description.lpfnWndProc = overlayProcedure;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    description.lpszClassName = overlayClassName;
    return checkWin32(RegisterClassW(&description));
}

// Registered once per process; a failed registration throws out of the static's
// initialisation, so the next overlay tries again.
ATOM overlayClass()
{
    static const ATOM atom = registerOverlayClass();
    return atom;
}

ComPtr<IDXGISwapChain1> createSwapChain(const Device& device, uint32_t width, uint32_t height)
{
    const DXGI_SWAP_CHAIN_DESC1 description = overlaySwapChainDescription(width, height);
    ComPtr<IDXGISwapChain1> swapChain;
    checkHresult(platform::table().createSwapChainForComposition(device.dxgiFactory.Get(), device.device.Get(),
                                                                 &description, nullptr, &swapChain));
    return swapChain;
}

ComPtr<ID3D11RenderTargetView> createRenderTarget(const Device& device, IDXGISwapChain1* swapChain)
{
    ComPtr<ID3D11Texture2D> buffer;
    checkHresult(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)));
    ComPtr<ID3D11RenderTargetView> view;
    checkHresult(device.device->CreateRenderTargetView(buffer.Get(), nullptr, &view));
    return view;
}

// Set and read back: a system that accepts the call without excluding the window
// from capture is refused.
void excludeFromCapture(HWND window)
{
    checkWin32(platform::table().setWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE));
    DWORD affinity = 0;
    if (!platform::table().getWindowDisplayAffinity(window, &affinity) || affinity != WDA_EXCLUDEFROMCAPTURE) {
        throw std::runtime_error(exclusionUnconfirmedText);
    }
}

} // namespace

DXGI_SWAP_CHAIN_DESC1 overlaySwapChainDescription(uint32_t width, uint32_t height)
{
    DXGI_SWAP_CHAIN_DESC1 description{};
    description.Width = width;
    description.Height = height;
    description.Format = DXGI_FORMAT_B8G8R8A8_UNORM;
    description.Stereo = FALSE;
    description.SampleDesc = {1, 0};
    description.BufferUsage = DXGI_USAGE_RENDER_TARGET_OUTPUT;
    description.BufferCount = 2;
    description.Scaling = DXGI_SCALING_STRETCH;
    description.SwapEffect = DXGI_SWAP_EFFECT_FLIP_SEQUENTIAL;
    description.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
    description.Flags = 0;
    return description;
}

Overlay::~Overlay()
{
    if (window) {
        DestroyWindow(window);
    }
}

void Overlay::create(const Device& device, bool isRegion)
{
    const ATOM windowClass = overlayClass();
    // No redirection surface: under a transparent pixel of the composition the screen
    // shows what is beneath the window, not what the window's background painted.
    window = checkWin32(CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT
                                            | WS_EX_NOREDIRECTIONBITMAP,
                                        MAKEINTATOM(windowClass), L"Orvalin capture proof", WS_POPUP, 0, 0, 1, 1,
                                        nullptr, nullptr, instance, nullptr));
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    checkWin32(SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA));
    excludeFromCapture(window);

    checkHresult(platform::table().dcompositionCreateDevice(device.dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                                            reinterpret_cast<void**>(compositionDevice.GetAddressOf())));
    checkHresult(compositionDevice->CreateTargetForHwnd(window, TRUE, &compositionTarget));
    checkHresult(compositionDevice->CreateVisual(&contentVisual));
    if (isRegion) {
        checkHresult(compositionTarget->SetRoot(contentVisual.Get()));
        return;
    }
    checkHresult(compositionDevice->CreateVisual(&rootVisual));
    // Its own swap chain, never the render one: content of 1 by 1 must not paint the backdrop.
    const ComPtr<IDXGISwapChain1> black = createSwapChain(device, 1, 1);
    const float opaqueBlack[4] = {0, 0, 0, 1};
    device.context->ClearRenderTargetView(createRenderTarget(device, black.Get()).Get(), opaqueBlack);
    checkHresult(black->Present(1, 0));
    backdrop.create(black, *compositionDevice.Get(), *rootVisual.Get());
    checkHresult(rootVisual->AddVisual(contentVisual.Get(), TRUE, nullptr));
    checkHresult(compositionTarget->SetRoot(rootVisual.Get()));
}

void Overlay::ensureSurfaces(const Device& device, uint32_t width, uint32_t height)
{
    if (width == surfaceWidth && height == surfaceHeight) {
        return;
    }
    surfaceWidth = width;
    surfaceHeight = height;
    renderTarget.Reset();
    swapChain.Reset();

    swapChain = createSwapChain(device, width, height);
    renderTarget = createRenderTarget(device, swapChain.Get());
}

void Overlay::fitContent(uint32_t width, uint32_t height)
{
    if (width == fittedWidth && height == fittedHeight) {
        return;
    }
    const D2D_MATRIX_3X2_F fit{{{static_cast<float>(width) / static_cast<float>(retainedWidth), 0, 0,
                                 static_cast<float>(height) / static_cast<float>(retainedHeight),
                                 static_cast<float>(contentOffsetX), static_cast<float>(contentOffsetY)}}};
    checkHresult(contentVisual->SetTransform(fit));
    fittedWidth = width;
    fittedHeight = height;
}

void Overlay::present(uint32_t width, uint32_t height)
{
    // Sync interval 1 waits for the next vertical blank; this paces the worker.
    checkHresult(swapChain->Present(1, 0));
    // MinGW's ComPtr has no comparison of its own: compare the pointers.
    if (swapChain.Get() == shownSwapChain.Get() && !contentCleared) {
        return;
    }
    checkHresult(contentVisual->SetContent(swapChain.Get()));
    shownSwapChain = swapChain;
    retainedWidth = surfaceWidth;
    retainedHeight = surfaceHeight;
    fittedWidth = 0;
    fitContent(width, height);
    contentCleared = false;
    coverAroundPicture();
    checkHresult(compositionDevice->Commit());
}

void Overlay::coverAroundPicture()
{
    if (!rootVisual) {
        return;
    }
    const bool shown = shownSwapChain && !contentCleared;
    const RECT picture = shown ? RECT{contentOffsetX, contentOffsetY, contentOffsetX + static_cast<LONG>(fittedWidth),
                                      contentOffsetY + static_cast<LONG>(fittedHeight)}
                               : RECT{};
    backdrop.cover(coverWidth, coverHeight, picture);
}

void Overlay::checkCompositionDevice() const
{
    checkHresult(compositionState);
}

void Overlay::arrange(const RECT& contentRect, const RECT& coverRect, HWND targetWindow, bool clearContent,
                      bool doPlace)
{
    const int32_t offsetX = contentRect.left - coverRect.left;
    const int32_t offsetY = contentRect.top - coverRect.top;
    const int32_t width = coverRect.right - coverRect.left;
    const int32_t height = coverRect.bottom - coverRect.top;
    const bool moved = offsetX != contentOffsetX || offsetY != contentOffsetY || width != coverWidth
        || height != coverHeight;
    // The shown picture keeps the size it was captured at until a frame of the new size
    // is presented: stretched over a resized window it would show the content where it
    // is not, and the backdrop covers what it leaves.
    const bool refit = shownSwapChain && (retainedWidth != fittedWidth || retainedHeight != fittedHeight);
    if (moved || refit || (clearContent && !contentCleared)) {
        contentOffsetX = offsetX;
        contentOffsetY = offsetY;
        coverWidth = width;
        coverHeight = height;
        fittedWidth = 0;
        if (shownSwapChain) {
            fitContent(retainedWidth, retainedHeight);
        }
        if (clearContent) {
            checkHresult(contentVisual->SetContent(nullptr));
            contentCleared = true;
        }
        coverAroundPicture();
        checkHresult(compositionDevice->Commit());
    }
    if (doPlace) {
        place(coverRect, targetWindow, !visible, nullptr);
    }
}

} // namespace orvalin
