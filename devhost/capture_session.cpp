#include "devhost/capture_session.h"

#include "devhost/capture_clock.h"
#include "devhost/faults.h"

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {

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
    try {
        if (!item_->source().capture(canvas_)) {
            framed_ = false; // once the content can be read again, it comes as a new frame
            return true;
        }
        const bool changed = !framed_ || !lastFrame_.matches(canvas_);
        if (pool_->offer(canvas_, changed, blank) && changed) {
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

HRESULT CaptureSession::Close()
{
    if (const HRESULT fault = faultResult(EntryPoint::SessionClose); FAILED(fault)) {
        return fault;
    }
    closed_.store(true);
    return S_OK;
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
