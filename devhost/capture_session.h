#pragma once

#include "devhost/canvas.h"
#include "devhost/capture_border.h"
#include "devhost/capture_item.h"
#include "devhost/com_object.h"
#include "devhost/frame_pool.h"
#include "devhost/live_objects.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <optional>

namespace orvalin::devhost {

// Captures an item into a frame pool from StartCapture until it is closed or
// released: at every vertical blank it reads the item and offers the pool a frame
// when the content or its size changed since the last frame made, and the least time
// between two frames has passed. Meanwhile the border is shown unless the session
// asked for none. As Windows 10 it has neither the border's nor the interval's setting.
class CaptureSession final
    : public RuntimeObject<winrt::IGraphicsCaptureSession, winrt::IGraphicsCaptureSession2,
                           winrt::IGraphicsCaptureSession3, winrt::IGraphicsCaptureSession5, winrt::IClosable,
                           IAgileObject> {
public:
    static Microsoft::WRL::ComPtr<CaptureSession> create(Microsoft::WRL::ComPtr<CaptureItem> item,
                                                         Microsoft::WRL::ComPtr<FramePool> pool);

    HRESULT STDMETHODCALLTYPE StartCapture() override;
    HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) override;
    HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) override;
    HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) override;
    HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) override;
    HRESULT STDMETHODCALLTYPE get_MinUpdateInterval(winrt::TimeSpan* value) override;
    HRESULT STDMETHODCALLTYPE put_MinUpdateInterval(winrt::TimeSpan value) override;
    HRESULT STDMETHODCALLTYPE Close() override;

private:
    CaptureSession(Microsoft::WRL::ComPtr<CaptureItem> item, Microsoft::WRL::ComPtr<FramePool> pool);
    void* findInterface(REFIID iid) override;
    // Shows the border while capturing with it required, and takes it away otherwise.
    void updateBorder();
    // In 100-ns units.
    int64_t leastFrameGap() const;
    // One look at the item at this vertical blank, on the session's own thread of the
    // clock; false once capturing has ended.
    bool capture(int64_t blank) noexcept;

    const Microsoft::WRL::ComPtr<CaptureItem> item_;
    const Microsoft::WRL::ComPtr<FramePool> pool_;
    std::atomic<bool> started_{false};
    std::atomic<bool> closed_{false};
    std::atomic<bool> cursorCaptured_{true};
    std::atomic<int64_t> minUpdateInterval_{0}; // 100-ns units
    std::mutex borderMutex_;
    bool borderRequired_ = true;
    std::unique_ptr<CaptureBorder> border_;
    Canvas canvas_;      // capturing thread only
    Snapshot lastFrame_; // capturing thread only
    bool framed_ = false;
    std::optional<int64_t> lastFrameTime_; // capturing thread only, 100-ns units
    const Alive alive_{LiveKind::CaptureSession};
};

// The activation factory of GraphicsCaptureSession.
class CaptureSessionFactory final : public RuntimeObject<winrt::IGraphicsCaptureSessionStatics, IAgileObject> {
public:
    HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) override;
};

} // namespace orvalin::devhost
