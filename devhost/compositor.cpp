#include "devhost/compositor.h"

#include "base/errors.h"
#include "devhost/device_loss.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/window_surface.h"

#include <commctrl.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <mutex>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {
namespace {

constexpr HRESULT windowAlreadyComposedError = static_cast<HRESULT>(0x88980800); // DCOMPOSITION_ERROR_WINDOW_ALREADY_COMPOSED
constexpr UINT_PTR subclassId = 1;

// Guards every visual tree, the devices' visual lists and the live targets. Recursive,
// because releasing part of a tree under it runs destructors that take it again.
std::recursive_mutex compositionMutex;
std::vector<CompositionTarget*> liveTargets;

D2D_MATRIX_3X2_F combine(const D2D_MATRIX_3X2_F& inner, const D2D_MATRIX_3X2_F& outer)
{
    return {{{inner.m11 * outer.m11, 0, 0, inner.m22 * outer.m22, inner.dx * outer.m11 + outer.dx,
              inner.dy * outer.m22 + outer.dy}}};
}

void WINAPI freeThreadCanvas(void* canvas)
{
    delete static_cast<Canvas*>(canvas);
}

// The canvas a thread composes its paints in, kept between paints of the same size and
// freed as the thread ends. Not a thread_local: at the end of a MinGW thread the emulated
// storage of a thread_local can be freed before its destructor runs.
Canvas& threadCanvas()
{
    static const DWORD slot = [] {
        const DWORD allocated = FlsAlloc(freeThreadCanvas);
        if (allocated == FLS_OUT_OF_INDEXES) {
            raiseLastError();
        }
        return allocated;
    }();
    if (auto* const kept = static_cast<Canvas*>(FlsGetValue(slot))) {
        return *kept;
    }
    auto canvas = std::make_unique<Canvas>();
    checkWin32(FlsSetValue(slot, canvas.get()));
    return *canvas.release(); // the slot owns it now
}

// What the targets of a window show, bottom (not topmost) target first, over what
// shows through them.
void paintWindow(HWND window, HDC dc)
{
    RECT client{};
    if (!GetClientRect(window, &client) || IsRectEmpty(&client)) {
        return;
    }
    Canvas& composed = threadCanvas();
    composed.resize(client.right, client.bottom);
    GdiFlush(); // the last paint's copy out of it is done
    std::ranges::fill(composed.pixels(), 0u);
    bool shown = false;
    {
        const std::lock_guard lock(compositionMutex);
        for (const bool topmost : {false, true}) {
            for (const CompositionTarget* target : liveTargets) {
                if (target->window() == window && target->topmost() == topmost && target->committedRoot()) {
                    target->committedRoot()->compose(composed, D2D_MATRIX_3X2_F{{{1, 0, 0, 1, 0, 0}}});
                    shown = true;
                }
            }
        }
    }
    if (!shown) {
        return;
    }
    composeOverWindowSurface(composed, window);
    BitBlt(dc, 0, 0, composed.width(), composed.height(), composed.dc(), 0, 0, SRCCOPY);
}

void paintWindowNow(HWND window)
{
    if (const HDC dc = GetDC(window)) {
        paintWindow(window, dc);
        ReleaseDC(window, dc);
    }
}

// The window's own painting comes first and the composition over it, so that neither
// its background nor an expose wipes what was presented.
LRESULT CALLBACK compositionSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR)
{
    switch (message) {
    case WM_ERASEBKGND: {
        const LRESULT erased = DefSubclassProc(window, message, wParam, lParam);
        paintWindow(window, reinterpret_cast<HDC>(wParam));
        return erased;
    }
    case WM_PAINT: {
        const LRESULT painted = DefSubclassProc(window, message, wParam, lParam);
        paintWindowNow(window);
        return painted;
    }
    case WM_NCDESTROY:
        RemoveWindowSubclass(window, compositionSubclass, subclassId);
        break;
    }
    return DefSubclassProc(window, message, wParam, lParam);
}

bool ownedByThisThread(HWND window)
{
    return GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId();
}

// The window shows the committed trees again: erased and painted at once on its own
// thread, at its next paint otherwise.
void redraw(HWND window)
{
    const UINT now = ownedByThisThread(window) ? RDW_UPDATENOW : 0;
    RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | now);
}

} // namespace

void repaintWindowsShowing(const SwapChain* swapChain)
{
    std::vector<HWND> windows;
    {
        const std::lock_guard lock(compositionMutex);
        for (const CompositionTarget* target : liveTargets) {
            if (target->committedRoot() && target->committedRoot()->shows(swapChain)
                && std::ranges::find(windows, target->window()) == windows.end()) {
                windows.push_back(target->window());
            }
        }
    }
    for (const HWND window : windows) {
        paintWindowNow(window);
    }
}

// ---------------------------------------------------------------- visual

Visual::Visual(ComPtr<CompositionDevice> device) : device_(std::move(device))
{
    device_->addVisual(this);
}

Visual::~Visual()
{
    device_->removeVisual(this);
}

void* Visual::findInterface(REFIID iid)
{
    return iid == __uuidof(Visual) ? this : ComObject::findInterface(iid);
}

void Visual::compose(Canvas& canvas, const D2D_MATRIX_3X2_F& parentTransform) const
{
    const D2D_MATRIX_3X2_F transform = combine(committed_.transform, parentTransform);
    if (committed_.content) {
        const float width = static_cast<float>(committed_.content->width()) * transform.m11;
        const float height = static_cast<float>(committed_.content->height()) * transform.m22;
        const RECT destination{std::lround(transform.dx), std::lround(transform.dy),
                               std::lround(transform.dx + width), std::lround(transform.dy + height)};
        committed_.content->compose(canvas, destination);
    }
    for (const ComPtr<Visual>& child : committed_.children) {
        child->compose(canvas, transform);
    }
}

bool Visual::shows(const SwapChain* swapChain) const
{
    return committed_.content.Get() == swapChain
        || std::ranges::any_of(committed_.children, [&](const ComPtr<Visual>& child) { return child->shows(swapChain); });
}

void Visual::commit(std::vector<ComPtr<Visual>>& released)
{
    std::ranges::move(committed_.children, std::back_inserter(released));
    committed_ = pending_;
}

bool Visual::isAncestorOrSelf(const Visual* visual) const
{
    for (const Visual* node = this; node; node = node->parent_) {
        if (node == visual) {
            return true;
        }
    }
    return false;
}

// The compositor scales and moves content; it neither rotates nor skews it.
HRESULT Visual::SetTransform(const D2D_MATRIX_3X2_F& matrix) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::SetTransform); FAILED(fault)) {
        return fault;
    }
    if (matrix.m12 != 0 || matrix.m21 != 0) {
        return E_NOTIMPL;
    }
    const std::lock_guard lock(compositionMutex);
    pending_.transform = matrix;
    return S_OK;
}

HRESULT Visual::SetContent(IUnknown* content) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::SetContent); FAILED(fault)) {
        return fault;
    }
    ComPtr<SwapChain> swapChain = implementationOf<SwapChain>(content);
    if (content && !swapChain) {
        return E_INVALIDARG; // only the compositor's own swap chains can be shown
    }
    const std::lock_guard lock(compositionMutex);
    std::swap(pending_.content, swapChain);
    return S_OK;
}

HRESULT Visual::AddVisual(IDCompositionVisual* visual, BOOL insertAbove, IDCompositionVisual* reference) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::AddVisual); FAILED(fault)) {
        return fault;
    }
    const ComPtr<Visual> child = implementationOf<Visual>(visual);
    const ComPtr<Visual> sibling = implementationOf<Visual>(reference);
    const std::lock_guard lock(compositionMutex);
    if (!child || child->parent_ || isAncestorOrSelf(child.Get()) || (reference && !sibling)) {
        return E_INVALIDARG;
    }
    auto& children = pending_.children;
    auto position = insertAbove ? children.end() : children.begin();
    if (sibling) {
        position = std::ranges::find(children, sibling);
        if (position == children.end()) {
            return E_INVALIDARG;
        }
        position += insertAbove ? 1 : 0;
    }
    children.insert(position, child);
    child->parent_ = this;
    return S_OK;
}

HRESULT Visual::RemoveVisual(IDCompositionVisual* visual) noexcept
{
    const ComPtr<Visual> child = implementationOf<Visual>(visual);
    const std::lock_guard lock(compositionMutex);
    const auto found = std::ranges::find(pending_.children, child);
    if (!child || found == pending_.children.end()) {
        return E_INVALIDARG;
    }
    child->parent_ = nullptr;
    pending_.children.erase(found);
    return S_OK;
}

HRESULT Visual::RemoveAllVisuals() noexcept
{
    const std::lock_guard lock(compositionMutex);
    for (const ComPtr<Visual>& child : pending_.children) {
        child->parent_ = nullptr;
    }
    pending_.children.clear();
    return S_OK;
}

// What the program never asks of a visual.
HRESULT Visual::SetOffsetX(IDCompositionAnimation*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetOffsetX(float) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetOffsetY(IDCompositionAnimation*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetOffsetY(float) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetTransform(IDCompositionTransform*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetTransformParent(IDCompositionVisual*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetEffect(IDCompositionEffect*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetBitmapInterpolationMode(DCOMPOSITION_BITMAP_INTERPOLATION_MODE) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetBorderMode(DCOMPOSITION_BORDER_MODE) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetClip(IDCompositionClip*) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetClip(const D2D_RECT_F&) noexcept { return E_NOTIMPL; }
HRESULT Visual::SetCompositeMode(DCOMPOSITION_COMPOSITE_MODE) noexcept { return E_NOTIMPL; }

// ---------------------------------------------------------------- target

CompositionTarget::CompositionTarget(ComPtr<CompositionDevice> device, HWND window, bool topmost)
    : device_(std::move(device)), window_(window), topmost_(topmost)
{
    const std::lock_guard lock(compositionMutex);
    liveTargets.push_back(this);
}

CompositionTarget::~CompositionTarget()
{
    {
        const std::lock_guard lock(compositionMutex);
        std::erase(liveTargets, this);
    }
    if (IsWindow(window_)) {
        redraw(window_); // the window shows its own content again
    }
}

HRESULT CompositionTarget::SetRoot(IDCompositionVisual* visual) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::SetRoot); FAILED(fault)) {
        return fault;
    }
    ComPtr<Visual> root = implementationOf<Visual>(visual);
    if (visual && !root) {
        return E_INVALIDARG;
    }
    const std::lock_guard lock(compositionMutex);
    std::swap(pendingRoot_, root);
    return S_OK;
}

void CompositionTarget::commit(std::vector<ComPtr<Visual>>& released)
{
    released.push_back(committedRoot_);
    committedRoot_ = pendingRoot_;
}

void CompositionTarget::loseDevice() const noexcept
{
    device_->lose();
}

// ---------------------------------------------------------------- device

void CompositionDevice::addVisual(Visual* visual)
{
    const std::lock_guard lock(compositionMutex);
    visuals_.push_back(visual);
}

void CompositionDevice::removeVisual(Visual* visual)
{
    const std::lock_guard lock(compositionMutex);
    std::erase(visuals_, visual);
}

HRESULT CompositionDevice::Commit() noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::Commit); FAILED(fault)) {
        return fault;
    }
    std::vector<HWND> windows;
    {
        const std::lock_guard lock(compositionMutex);
        // What the trees let go of is released after the walk: it may free visuals.
        std::vector<ComPtr<Visual>> released;
        for (Visual* visual : visuals_) {
            visual->commit(released);
        }
        for (CompositionTarget* target : liveTargets) {
            if (target->device() == this) {
                target->commit(released);
                windows.push_back(target->window());
            }
        }
    }
    for (const HWND window : windows) {
        redraw(window);
    }
    return S_OK;
}

HRESULT CompositionDevice::CreateTargetForHwnd(HWND window, BOOL topmost, IDCompositionTarget** target) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateTargetForHwnd); FAILED(fault)) {
        return fault;
    }
    if (!target) {
        return E_POINTER;
    }
    *target = nullptr;
    // The stand-in paints through a subclass, which only the window's own thread may install.
    if (!IsWindow(window) || !ownedByThisThread(window)) {
        return E_INVALIDARG;
    }
    {
        const std::lock_guard lock(compositionMutex);
        const bool composed = std::ranges::any_of(liveTargets, [&](const CompositionTarget* existing) {
            return existing->window() == window && existing->topmost() == (topmost != FALSE);
        });
        if (composed) {
            return windowAlreadyComposedError;
        }
    }
    if (!SetWindowSubclass(window, compositionSubclass, subclassId, 0)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    return guarded([&] {
        *target = new CompositionTarget(ComPtr<CompositionDevice>(this), window, topmost != FALSE);
        return S_OK;
    });
}

HRESULT CompositionDevice::CreateVisual(IDCompositionVisual** visual) noexcept
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateVisual); FAILED(fault)) {
        return fault;
    }
    if (!visual) {
        return E_POINTER;
    }
    return guarded([&] {
        *visual = new Visual(ComPtr<CompositionDevice>(this));
        return S_OK;
    });
}

// Commits take effect before Commit returns.
HRESULT CompositionDevice::WaitForCommitCompletion() noexcept
{
    return S_OK;
}

HRESULT CompositionDevice::CheckDeviceState(BOOL* valid) noexcept
{
    if (!valid) {
        return E_POINTER;
    }
    *valid = lost_ ? FALSE : TRUE;
    return S_OK;
}

// What the program never asks of a composition device.
HRESULT CompositionDevice::GetFrameStatistics(DCOMPOSITION_FRAME_STATISTICS*) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE, IDCompositionSurface**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateVirtualSurface(UINT, UINT, DXGI_FORMAT, DXGI_ALPHA_MODE,
                                                IDCompositionVirtualSurface**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateSurfaceFromHandle(HANDLE, IUnknown**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateSurfaceFromHwnd(HWND, IUnknown**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateTranslateTransform(IDCompositionTranslateTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateScaleTransform(IDCompositionScaleTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateRotateTransform(IDCompositionRotateTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateSkewTransform(IDCompositionSkewTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateMatrixTransform(IDCompositionMatrixTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateTransformGroup(IDCompositionTransform**, UINT, IDCompositionTransform**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateTranslateTransform3D(IDCompositionTranslateTransform3D**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateScaleTransform3D(IDCompositionScaleTransform3D**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateRotateTransform3D(IDCompositionRotateTransform3D**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateMatrixTransform3D(IDCompositionMatrixTransform3D**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateTransform3DGroup(IDCompositionTransform3D**, UINT, IDCompositionTransform3D**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateEffectGroup(IDCompositionEffectGroup**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateRectangleClip(IDCompositionRectangleClip**) noexcept { return E_NOTIMPL; }
HRESULT CompositionDevice::CreateAnimation(IDCompositionAnimation**) noexcept { return E_NOTIMPL; }

void loseCompositionDevices()
{
    std::vector<HWND> windows;
    {
        const std::lock_guard lock(compositionMutex);
        for (const CompositionTarget* target : liveTargets) {
            target->loseDevice();
            windows.push_back(target->window());
        }
    }
    for (const HWND window : windows) {
        redraw(window);
    }
}

HRESULT WINAPI dcompositionCreateDevice(IDXGIDevice*, REFIID iid, void** device)
{
    if (const HRESULT fault = faultResult(EntryPoint::DCompositionCreateDevice); FAILED(fault)) {
        return fault;
    }
    if (!device) {
        return E_POINTER;
    }
    *device = nullptr;
    return guarded([&] { return makeObject<CompositionDevice>()->QueryInterface(iid, device); });
}

} // namespace orvalin::devhost
