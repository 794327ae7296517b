#pragma once

// The worker's click-through, capture-excluded window and the composition tree that
// shows the effect pipeline's output in it.

#include "capture/backdrop.h"
#include "capture/device.h"
#include "model/overlay_class.h"

#include <windows.h>
#include <d3d11.h>
#include <dcomp.h>
#include <dxgi1_2.h>
#include <wrl/client.h>

#include <cstdint>

namespace orvalin {

// The overlay's flip-model composition swap chain at this size, premultiplied: the
// effect keeps the captured pixels' coverage.
DXGI_SWAP_CHAIN_DESC1 overlaySwapChainDescription(uint32_t width, uint32_t height);

// Created, used and destroyed on its worker's thread only. Members are declared in
// creation order; the destructor destroys the window first, then the objects in reverse.
struct Overlay {
    Overlay() = default;
    Overlay(const Overlay&) = delete;
    Overlay& operator=(const Overlay&) = delete;
    ~Overlay();

    // The hidden 1 by 1 window at the screen origin and its tree; a window target's
    // tree has a black backdrop around the content. Nothing is committed yet.
    void create(const Device& device, bool isRegion);
    // The render swap chain at this size.
    void ensureSurfaces(const Device& device, uint32_t width, uint32_t height);
    // Shows the shown swap chain at width by height pixels at the content offset.
    void fitContent(uint32_t width, uint32_t height);
    // Presents; puts a new or cleared swap chain into the tree and commits.
    void present(uint32_t width, uint32_t height);
    // Window targets: the shown picture at its own size at the content's place inside
    // the cover, and the backdrop over the rest of it; clearContent leaves only the
    // backdrop until the next present. doPlace then puts the window over the cover, directly above the target,
    // showing it if hidden.
    void arrange(const RECT& contentRect, const RECT& coverRect, HWND targetWindow, bool clearContent,
                 bool doPlace);
    // Moves the window to rect directly above target in target's band (null target: a
    // region, in the topmost band, below insertAfter when that is topmost). show false
    // moves only a visible window. Any other outcome than the one asked for ends hidden,
    // unreported; only a failure to leave the topmost band raises.
    void place(const RECT& rect, HWND target, bool show, HWND insertAfter);
    // Hidden until a later place shows it again.
    void hide();
    // The backdrop over the cover but the shown picture; window targets only.
    void coverAroundPicture();
    // Raises the failure that the composition device's check found at a WM_PAINT.
    void checkCompositionDevice() const;
    // Any program can hide or minimise the window: one shown that is not is shown again.
    void confirmShown();

    HWND window = nullptr;
    HINSTANCE instance = nullptr;
    bool visible = false;
    Microsoft::WRL::ComPtr<IDCompositionDevice> compositionDevice;
    Microsoft::WRL::ComPtr<IDCompositionTarget> compositionTarget;
    Microsoft::WRL::ComPtr<IDCompositionVisual> contentVisual;
    Microsoft::WRL::ComPtr<IDCompositionVisual> rootVisual; // window targets: the backdrop, the content above it
    Backdrop backdrop;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> swapChain;
    Microsoft::WRL::ComPtr<IDXGISwapChain1> shownSwapChain;
    Microsoft::WRL::ComPtr<ID3D11RenderTargetView> renderTarget;
    uint32_t surfaceWidth = 0;
    uint32_t surfaceHeight = 0;
    uint32_t retainedWidth = 0;
    uint32_t retainedHeight = 0;
    uint32_t fittedWidth = 0;
    uint32_t fittedHeight = 0;
    int32_t contentOffsetX = 0;
    int32_t contentOffsetY = 0;
    int32_t coverWidth = 0;
    int32_t coverHeight = 0;
    bool contentCleared = false;
    uint32_t moves = 0; // SetWindowPos calls that place made, for the placement trace
    HRESULT compositionState = S_OK; // a failure found at a WM_PAINT, kept until raised
};

} // namespace orvalin
