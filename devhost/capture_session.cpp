#include "devhost/capture_session.h"

#include "devhost/acting_windows.h"
#include "devhost/capture_clock.h"
#include "devhost/faults.h"
#include "devhost/vertical_blank.h"

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {
namespace {

constexpr int64_t millisecond = 10'000; // in 100-ns units
// As 24H2 unless the session asks for at least a millisecond.
constexpr int64_t frameRateFloorGap = 20 * millisecond;

} // namespace

CaptureSession::CaptureSession(ComPtr<CaptureItem> item, ComPtr<FramePool> pool)
    : item_(std::move(item)), pool_(std::move(pool))
{
}

ComPtr<CaptureSession> CaptureSession::create(ComPtr<CaptureItem> item, ComPtr<FramePool> pool)
{
    return adoptReference(new CaptureSession(std::move(item), std::move(pool)));
}

HRESULT CaptureSession::StartCapture()
{
    if (const HRESULT fault = faultResult(EntryPoint::StartCapture); FAILED(fault)) {
        return fault;
    }
    if (closed_.load()) {
        return objectClosedError;
    }
    if (started_.exchange(true)) {
        return illegalMethodCallError;
    }
    return guarded([&] {
        {
            const std::lock_guard lock(borderMutex_);
            updateBorder();
        }
        captureAtEveryVerticalBlank([weak = WeakPointer<CaptureSession>(this, lifetime())](int64_t blank) {
            const ComPtr<CaptureSession> session = weak.lock();
            return session && session->capture(blank);
        });
        return S_OK;
    });
}

bool CaptureSession::capture(int64_t blank) noexcept
{
    if (closed_.load() || pool_->closed() || item_->closed()) {
        return false;
    }
    if (!pool_->hasFreeBuffer()) {
        return true; // no frame can be made: the content is looked at again once one is free
    }
    const int64_t time = counterTo100ns(blank);
    if (lastFrameTime_ && time - *lastFrameTime_ < leastFrameGap()) {
        return true; // too soon after the last frame: a later blank looks at the content
    }
    try {
        if (!item_->source().capture(canvas_)) {
            framed_ = false; // once the content can be read again, it comes as a new frame
            return true;
        }
        const bool changed = !framed_ || !lastFrame_.matches(canvas_);
        if (!pool_->offer(canvas_, changed, blank)) {
            return true;
        }
        lastFrameTime_ = time;
        if (changed) {
            lastFrame_.take(canvas_);
            framed_ = true;
        }
    } catch (...) {
        // A frame that cannot be made is not made; the next vertical blank tries again.
    }
    return true;
}

HRESULT CaptureSession::get_IsCursorCaptureEnabled(boolean* value)
{
    if (!value) {
        return E_POINTER;
    }
    *value = cursorCaptured_.load();
    return S_OK;
}

// The content is read from window DCs, which never hold the pointer: the setting is
// kept but draws nothing either way.
HRESULT CaptureSession::put_IsCursorCaptureEnabled(boolean value)
{
    if (const HRESULT fault = faultResult(EntryPoint::SetCursorCapture); FAILED(fault)) {
        return fault;
    }
    cursorCaptured_.store(value != 0);
    return S_OK;
}

HRESULT CaptureSession::get_IsBorderRequired(boolean* value)
{
    if (!value) {
        return E_POINTER;
    }
    const std::lock_guard lock(borderMutex_);
    *value = borderRequired_;
    return S_OK;
}

HRESULT CaptureSession::put_IsBorderRequired(boolean value)
{
    if (const HRESULT fault = faultResult(EntryPoint::SetBorderRequired); FAILED(fault)) {
        return fault;
    }
    const std::lock_guard lock(borderMutex_);
    borderRequired_ = value != 0;
    return guarded([&] {
        updateBorder();
        return S_OK;
    });
}

HRESULT CaptureSession::get_MinUpdateInterval(winrt::TimeSpan* value)
{
    if (!value) {
        return E_POINTER;
    }
    value->Duration = minUpdateInterval_.load();
    return S_OK;
}

HRESULT CaptureSession::put_MinUpdateInterval(winrt::TimeSpan value)
{
    if (const HRESULT fault = faultResult(EntryPoint::SetMinUpdateInterval); FAILED(fault)) {
        return fault;
    }
    if (value.Duration < 0) {
        return E_INVALIDARG;
    }
    minUpdateInterval_.store(value.Duration);
    return S_OK;
}

HRESULT CaptureSession::Close()
{
    if (const HRESULT fault = faultResult(EntryPoint::SessionClose); FAILED(fault)) {
        return fault;
    }
    closed_.store(true);
    const std::lock_guard lock(borderMutex_);
    border_.reset();
    return S_OK;
}

// Windows 10 has neither setting.
void* CaptureSession::findInterface(REFIID iid)
{
    const bool newer = iid == __uuidof(winrt::IGraphicsCaptureSession3) || iid == __uuidof(winrt::IGraphicsCaptureSession5);
    return newer && actingWindows() == ActingWindows::windows10 ? nullptr : RuntimeObject::findInterface(iid);
}

// Under the border's lock.
void CaptureSession::updateBorder()
{
    if (!borderRequired_ || closed_.load()) {
        border_.reset();
    } else if (started_.load() && !border_) {
        border_ = std::make_unique<CaptureBorder>(item_->place());
    }
}

// Windows 10 has no floor.
int64_t CaptureSession::leastFrameGap() const
{
    if (actingWindows() == ActingWindows::windows10) {
        return 0;
    }
    const int64_t asked = minUpdateInterval_.load();
    return asked < millisecond ? frameRateFloorGap : asked;
}

HRESULT CaptureSessionFactory::IsSupported(boolean* result)
{
    if (const HRESULT fault = faultResult(EntryPoint::IsSupported); FAILED(fault)) {
        return fault;
    }
    if (!result) {
        return E_POINTER;
    }
    *result = true;
    return S_OK;
}

} // namespace orvalin::devhost
