#pragma once

// The software compositor that stands in for DirectComposition: visual trees of
// composition swap chains, committed per device and painted into their target
// windows, so that the screen shows what the system compositor would show.

#include "base/uuid.h"
#include "devhost/com_object.h"
#include "devhost/live_objects.h"
#include "devhost/swap_chain.h"

#include <dcomp.h>

#include <atomic>
#include <vector>

namespace orvalin::devhost {

// Repaints every window whose committed tree shows the swap chain.
void repaintWindowsShowing(const SwapChain* swapChain);

class CompositionDevice;

struct Visual final : public ComObject<IDCompositionVisual> {
public:
    explicit Visual(Microsoft::WRL::ComPtr<CompositionDevice> device);
    ~Visual() override;

    // Content, then the children bottom to top, each through its transform and its
    // parent's, as the last commit left them. Called with the composition lock held.
    void compose(Canvas& canvas, const D2D_MATRIX_3X2_F& parentTransform) const;
    bool shows(const SwapChain* swapChain) const;
    // The pending state becomes the committed one; what it replaces goes to `released`.
    void commit(std::vector<Microsoft::WRL::ComPtr<Visual>>& released);

    HRESULT STDMETHODCALLTYPE SetOffsetX(IDCompositionAnimation* animation) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOffsetX(float offset) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOffsetY(IDCompositionAnimation* animation) noexcept override;
    HRESULT STDMETHODCALLTYPE SetOffsetY(float offset) noexcept override;
    HRESULT STDMETHODCALLTYPE SetTransform(IDCompositionTransform* transform) noexcept override;
    HRESULT STDMETHODCALLTYPE SetTransform(const D2D_MATRIX_3X2_F& matrix) noexcept override;
    HRESULT STDMETHODCALLTYPE SetTransformParent(IDCompositionVisual* visual) noexcept override;
    HRESULT STDMETHODCALLTYPE SetEffect(IDCompositionEffect* effect) noexcept override;
    HRESULT STDMETHODCALLTYPE SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE mode) noexcept override;
    HRESULT STDMETHODCALLTYPE SetBorderMode(DCOMPOSITION_BORDER_MODE mode) noexcept override;
    HRESULT STDMETHODCALLTYPE SetClip(IDCompositionClip* clip) noexcept override;
    HRESULT STDMETHODCALLTYPE SetClip(const D2D_RECT_F& rect) noexcept override;
    HRESULT STDMETHODCALLTYPE SetContent(IUnknown* content) noexcept override;
    HRESULT STDMETHODCALLTYPE AddVisual(IDCompositionVisual* visual, BOOL insertAbove,
                                        IDCompositionVisual* reference) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveVisual(IDCompositionVisual* visual) noexcept override;
    HRESULT STDMETHODCALLTYPE RemoveAllVisuals() noexcept override;
    HRESULT STDMETHODCALLTYPE SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE mode) noexcept override;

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
    const Alive alive_{LiveKind::Visual};
};

class CompositionTarget final : public ComObject<IDCompositionTarget> {
public:
    CompositionTarget(Microsoft::WRL::ComPtr<CompositionDevice> device, HWND window, bool topmost);
    ~CompositionTarget() override;

    HRESULT STDMETHODCALLTYPE SetRoot(IDCompositionVisual* visual) noexcept override;

    HWND window() const noexcept { return window_; }
    bool topmost() const noexcept { return topmost_; }
    const CompositionDevice* device() const noexcept { return device_.Get(); }
    const Visual* committedRoot() const noexcept { return committedRoot_.Get(); }
    void commit(std::vector<Microsoft::WRL::ComPtr<Visual>>& released);
    void loseDevice() const noexcept;

private:
    const Microsoft::WRL::ComPtr<CompositionDevice> device_;
    const HWND window_;
    const bool topmost_;
    Microsoft::WRL::ComPtr<Visual> pendingRoot_;
    Microsoft::WRL::ComPtr<Visual> committedRoot_;
    const Alive alive_{LiveKind::CompositionTarget};
};

class CompositionDevice final : public ComObject<IDCompositionDevice> {
public:
    void addVisual(Visual* visual);
    void removeVisual(Visual* visual);
    // CheckDeviceState reports the device invalid from now on.
    void lose() noexcept { lost_ = true; }

    HRESULT STDMETHODCALLTYPE Commit() noexcept override;
    HRESULT STDMETHODCALLTYPE WaitForCommitCompletion() noexcept override;
    HRESULT STDMETHODCALLTYPE GetFrameStatistics(DCOMPOSITION_FRAME_STATISTICS* statistics) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateTargetForHwnd(HWND window, BOOL topmost, IDCompositionTarget** target) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateVisual(IDCompositionVisual** visual) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateSurface(UINT width, UINT height, DXGI_FORMAT format, DXGI_ALPHA_MODE alphaMode,
                                            IDCompositionSurface** surface) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateVirtualSurface(UINT width, UINT height, DXGI_FORMAT format,
                                                   DXGI_ALPHA_MODE alphaMode,
                                                   IDCompositionVirtualSurface** surface) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHandle(HANDLE handle, IUnknown** surface) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateSurfaceFromHwnd(HWND window, IUnknown** surface) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform(IDCompositionTranslateTransform** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateScaleTransform(IDCompositionScaleTransform** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateRotateTransform(IDCompositionRotateTransform** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateSkewTransform(IDCompositionSkewTransform** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform(IDCompositionMatrixTransform** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateTransformGroup(IDCompositionTransform** transforms, UINT count,
                                                   IDCompositionTransform** group) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateTranslateTransform3D(IDCompositionTranslateTransform3D** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateScaleTransform3D(IDCompositionScaleTransform3D** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateRotateTransform3D(IDCompositionRotateTransform3D** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateMatrixTransform3D(IDCompositionMatrixTransform3D** transform) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateTransform3DGroup(IDCompositionTransform3D** transforms, UINT count,
                                                     IDCompositionTransform3D** group) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateEffectGroup(IDCompositionEffectGroup** group) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateRectangleClip(IDCompositionRectangleClip** clip) noexcept override;
    HRESULT STDMETHODCALLTYPE CreateAnimation(IDCompositionAnimation** animation) noexcept override;
    HRESULT STDMETHODCALLTYPE CheckDeviceState(BOOL* valid) noexcept override;

private:
    std::vector<Visual*> visuals_; // guarded by the composition lock
    std::atomic<bool> lost_{false};
    const Alive alive_{LiveKind::CompositionDevice};
};

} // namespace orvalin::devhost

// MinGW-w64 gives these two no IID of their own.
ORVALIN_UUID(IDCompositionVisual, "4d93059d-097b-4651-9a60-f0f25116e2f3")
ORVALIN_UUID(IDCompositionTarget, "eacdd04c-117e-4e17-88f4-d1b12b0e3d89")
ORVALIN_UUID(Visual, "fa0ff37c-e851-43c3-baf8-8f99d6fdd05f", orvalin::devhost)
