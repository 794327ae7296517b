#pragma once

// The software compositor that stands in for DirectComposition: visual trees of
// composition swap chains, committed per device and painted into their target
// windows, so that the screen shows what the system compositor would show.

#include "devhost/com_object.h"
#include "devhost/swap_chain.h"

#include <dcomp.h>

#include <vector>

namespace orvalin::devhost {

// Repaints every window whose committed tree shows the swap chain.
void repaintWindowsShowing(const SwapChain* swapChain);

class CompositionDevice;

class DECLSPEC_UUID("fa0ff37c-e851-43c3-baf8-8f99d6fdd05f") Visual final : public ComObject<IDCompositionVisual> {
public:
    explicit Visual(Microsoft::WRL::ComPtr<CompositionDevice> device);
    ~Visual() override;

    // Content, then the children bottom to top, each through its transform and its
    // parent's, as the last commit left them. Called with the composition lock held.
    void paint(HDC dc, const D2D_MATRIX_3X2_F& parentTransform) const;
    bool shows(const SwapChain* swapChain) const;
    // The pending state becomes the committed one; what it replaces goes to `released`.
    void commit(std::vector<Microsoft::WRL::ComPtr<Visual>>& released);

    HRESULT STDMETHODCALLTYPE SetOffsetX(IDCompositionAnimation* animation) override;
    HRESULT STDMETHODCALLTYPE SetOffsetX(float offset) override;
    HRESULT STDMETHODCALLTYPE SetOffsetY(IDCompositionAnimation* animation) override;
    HRESULT STDMETHODCALLTYPE SetOffsetY(float offset) override;
    HRESULT STDMETHODCALLTYPE SetTransform(IDCompositionTransform* transform) override;
    HRESULT STDMETHODCALLTYPE SetTransform(const D2D_MATRIX_3X2_F& matrix) override;
    HRESULT STDMETHODCALLTYPE SetTransformParent(IDCompositionVisual* visual) override;
    HRESULT STDMETHODCALLTYPE SetEffect(IDCompositionEffect* effect) override;
    HRESULT STDMETHODCALLTYPE SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE mode) override;
    HRESULT STDMETHODCALLTYPE SetBorderMode(DCOMPOSITION_BORDER_MODE mode) override;
    HRESULT STDMETHODCALLTYPE SetClip(IDCompositionClip* clip) override;
    HRESULT STDMETHODCALLTYPE SetClip(const D2D_RECT_F& rect) override;
    HRESULT STDMETHODCALLTYPE SetContent(IUnknown* content) override;
    HRESULT STDMETHODCALLTYPE AddVisual(IDCompositionVisual* visual, BOOL insertAbove,
                                        IDCompositionVisual* reference) override;
    HRESULT STDMETHODCALLTYPE RemoveVisual(IDCompositionVisual* visual) override;
    HRESULT STDMETHODCALLTYPE RemoveAllVisuals() override;
    HRESULT STDMETHODCALLTYPE SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE mode) override;

private:
    struct State {
        D2D_MATRIX_3X2_F transform{{{1, 0, 0, 1, 0, 0}}};
        Microsoft::WRL::ComPtr<SwapChain> content;
        std::vector<Microsoft::WRL::ComPtr<Visual>> children; // bottom to top
    };

    void* findInterface(REFIID iid) override;
    bool isAncestorOrSelf(const Visual* visual) const;

    const Microsoft::WRL::ComPtr<CompositionDevice> device_;
    State pending_;
    State committed_;
    Visual* parent_ = nullptr; // in the pending tree
};

class CompositionTarget final : public ComObject<IDCompositionTarget> {
public:
    CompositionTarget(Microsoft::WRL::ComPtr<CompositionDevice> device, HWND window, bool topmost);
    ~CompositionTarget() override;

    HRESULT STDMETHODCALLTYPE SetRoot(IDCompositionVisual* visual) override;

    HWND window() const noexcept { return window_; }
    bool topmost() const noexcept { return topmost_; }
    const CompositionDevice* device() const noexcept { return device_.Get(); }
    const Visual* committedRoot() const noexcept { return committedRoot_.Get(); }
    void commit(std::vector<Microsoft::WRL::ComPtr<Visual>>& released);

private:
    const Microsoft::WRL::ComPtr<CompositionDevice> device_;
    const HWND window_;
    const bool topmost_;
    Microsoft::WRL::ComPtr<Visual> pendingRoot_;
    Microsoft::WRL::ComPtr<Visual> committedRoot_;
};

class CompositionDevice final : public ComObject<IDCompositionDevice> {
public:
    void addVisual(Visual* visual);
    void removeVisual(Visual* visual);

    HRESULT STDMETHODCALLTYPE Commit() override;
    HRESULT STDMETHODCALLTYPE WaitForCommitCompletion() override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DCOMPOSITION_FRAME_STATISTICS* statistics) override;
    HRESULT STDMETHODCALLTYPE CreateTargetForHwnd(HWND window, BOOL topmost, IDCompositionTarget** target) override;
    HRESULT STDMETHODCALLTYPE CreateVisual(IDCompositionVisual** visual) override;
    HRESULT STDMETHODCALLTYPE CreateSurface(UINT width, UINT height, DXGI_FORMAT format, DXGI_ALPHA_MODE alphaMode,
                                            IDCompositionSurface** surface) override;
    HRESULT STDMETHODCALLTYPE CreateVirtualSurface(UINT width, UINT height, DXGI_FORMAT format,
                                                   DXGI_ALPHA_MODE alphaMode,
                                                   IDCompositionVirtualSurface** surface) override;
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHandle(HANDLE handle, IUnknown** surface) override;
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHwnd(HWND window, IUnknown** surface) override;
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform(IDCompositionTranslateTransform** transform) override;
    HRESULT STDMETHODCALLTYPE CreateScaleTransform(IDCompositionScaleTransform** transform) override;
    HRESULT STDMETHODCALLTYPE CreateRotateTransform(IDCompositionRotateTransform** transform) override;
    HRESULT STDMETHODCALLTYPE CreateSkewTransform(IDCompositionSkewTransform** transform) override;
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform(IDCompositionMatrixTransform** transform) override;
    HRESULT STDMETHODCALLTYPE CreateTransformGroup(IDCompositionTransform** transforms, UINT count,
                                                   IDCompositionTransform** group) override;
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform3D(IDCompositionTranslateTransform3D** transform) override;
    HRESULT STDMETHODCALLTYPE CreateScaleTransform3D(IDCompositionScaleTransform3D** transform) override;
    HRESULT STDMETHODCALLTYPE CreateRotateTransform3D(IDCompositionRotateTransform3D** transform) override;
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform3D(IDCompositionMatrixTransform3D** transform) override;
    HRESULT STDMETHODCALLTYPE CreateTransform3DGroup(IDCompositionTransform3D** transforms, UINT count,
                                                     IDCompositionTransform3D** group) override;
    HRESULT STDMETHODCALLTYPE CreateEffectGroup(IDCompositionEffectGroup** group) override;
    HRESULT STDMETHODCALLTYPE CreateRectangleClip(IDCompositionRectangleClip** clip) override;
    HRESULT STDMETHODCALLTYPE CreateAnimation(IDCompositionAnimation** animation) override;
    HRESULT STDMETHODCALLTYPE CheckDeviceState(BOOL* valid) override;

private:
    std::vector<Visual*> visuals_; // guarded by the composition lock
};

} // namespace orvalin::devhost

#ifdef __CRT_UUID_DECL
// MinGW-w64 gives these two no IID of their own.
__CRT_UUID_DECL(IDCompositionVisual, 0x4d93059d, 0x097b, 0x4651, 0x9a, 0x60, 0xf0, 0xf2, 0x51, 0x16, 0xe2, 0xf3)
__CRT_UUID_DECL(IDCompositionTarget, 0xeacdd04c, 0x117e, 0x4e17, 0x88, 0xf4, 0xd1, 0xb1, 0x2b, 0x0e, 0x3d, 0x89)
__CRT_UUID_DECL(orvalin::devhost::Visual, 0xfa0ff37c, 0xe851, 0x43c3, 0xba, 0xf8, 0x8f, 0x99, 0xd6, 0xfd, 0xd0, 0x5f)
#endif
