#pragma once

#include "base/uuid.h"
#include "devhost/capture_border.h"
#include "devhost/capture_source.h"
#include "devhost/com_object.h"
#include "devhost/event_handlers.h"
#include "devhost/live_objects.h"

#include <atomic>
#include <memory>

namespace orvalin::devhost {

// A window or a monitor to capture. It raises Closed once when its window is
// destroyed, whether or not a session captures it.
struct CaptureItem final
    : public RuntimeObject<winrt::IGraphicsCaptureItem, winrt::IWeakReferenceSource, IAgileObject> {
public:
    static Microsoft::WRL::ComPtr<CaptureItem> create(std::unique_ptr<CaptureSource> source, CapturedPlace place);

    HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) override;
    HRESULT STDMETHODCALLTYPE get_Size(winrt::SizeInt32* value) override;
    HRESULT STDMETHODCALLTYPE add_Closed(winrt::IClosedHandler* handler, EventRegistrationToken* token) override;
    HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) override;
    HRESULT STDMETHODCALLTYPE GetWeakReference(winrt::IWeakReference** reference) override;

    const CaptureSource& source() const noexcept { return *source_; }
    bool closed() const noexcept { return closed_.load(); }
    CapturedPlace place() const noexcept { return place_; }

private:
    CaptureItem(std::unique_ptr<CaptureSource> source, CapturedPlace place)
        : source_(std::move(source)), place_(place)
    {
    }
    void* findInterface(REFIID iid) override;
    // Raises Closed when the window has gone; false once it has.
    bool watch();

    const std::unique_ptr<CaptureSource> source_;
    const CapturedPlace place_;
    EventHandlers<winrt::IClosedHandler> closedHandlers_;
    const Alive alive_{LiveKind::CaptureItem};
    std::atomic<bool> closed_{false};
};

// The activation factory of GraphicsCaptureItem, through its desktop interop interface.
class CaptureItemFactory final : public ComObject<winrt::IGraphicsCaptureItemInterop, IAgileObject> {
public:
    HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** result) override;
    HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** result) override;
};

} // namespace orvalin::devhost

ORVALIN_UUID(CaptureItem, "c92d162c-497f-471a-a46a-aa7aeb851b31", orvalin::devhost)
