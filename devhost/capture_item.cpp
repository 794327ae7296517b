#include "devhost/capture_item.h"

#include "devhost/capture_clock.h"
#include "devhost/faults.h"

#include <winstring.h>

using Microsoft::WRL::ComPtr;

namespace orvalin::devhost {

ComPtr<CaptureItem> CaptureItem::create(std::unique_ptr<CaptureSource> source, CapturedPlace place)
{
    const ComPtr<CaptureItem> item = adoptReference(new CaptureItem(std::move(source), place));
    runAtEveryVerticalBlank([weak = WeakPointer<CaptureItem>(item.Get(), item->lifetime())](int64_t) {
        const ComPtr<CaptureItem> strong = weak.lock();
        return strong && strong->watch();
    });
    return item;
}

void* CaptureItem::findInterface(REFIID iid)
{
    return iid == __uuidof(CaptureItem) ? this : RuntimeObject::findInterface(iid);
}

bool CaptureItem::watch()
{
    if (!source_->gone()) {
        return true;
    }
    closed_.store(true);
    closedHandlers_.raise(static_cast<winrt::IGraphicsCaptureItem*>(this));
    return false;
}

HRESULT CaptureItem::get_DisplayName(HSTRING* value)
{
    if (!value) {
        return E_POINTER;
    }
    const std::wstring name = source_->displayName();
    return WindowsCreateString(name.c_str(), static_cast<UINT32>(name.size()), value);
}

HRESULT CaptureItem::get_Size(winrt::SizeInt32* value)
{
    if (const HRESULT fault = faultResult(EntryPoint::ItemSize); FAILED(fault)) {
        return fault;
    }
    if (!value) {
        return E_POINTER;
    }
    *value = source_->size();
    return S_OK;
}

HRESULT CaptureItem::add_Closed(winrt::IClosedHandler* handler, EventRegistrationToken* token)
{
    if (const HRESULT fault = faultResult(EntryPoint::AddClosed); FAILED(fault)) {
        return fault;
    }
    return guarded([&] { return closedHandlers_.add(handler, token); });
}

HRESULT CaptureItem::remove_Closed(EventRegistrationToken token)
{
    if (const HRESULT fault = faultResult(EntryPoint::RemoveClosed); FAILED(fault)) {
        return fault;
    }
    return guarded([&] {
        closedHandlers_.remove(token);
        return S_OK;
    });
}

HRESULT CaptureItem::GetWeakReference(winrt::IWeakReference** reference)
{
    return guarded([&] { return makeWeakReference(reference); });
}

namespace {

HRESULT handOut(std::unique_ptr<CaptureSource> source, CapturedPlace place, REFIID iid, void** result)
{
    if (!source) {
        return E_INVALIDARG;
    }
    return CaptureItem::create(std::move(source), place)->QueryInterface(iid, result);
}

} // namespace

HRESULT CaptureItemFactory::CreateForWindow(HWND window, REFIID iid, void** result)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateForWindow); FAILED(fault)) {
        return fault;
    }
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    if (!IsWindow(window)) {
        return E_INVALIDARG;
    }
    return guarded([&] { return handOut(windowSource(window), {.window = window}, iid, result); });
}

HRESULT CaptureItemFactory::CreateForMonitor(HMONITOR monitor, REFIID iid, void** result)
{
    if (const HRESULT fault = faultResult(EntryPoint::CreateForMonitor); FAILED(fault)) {
        return fault;
    }
    if (!result) {
        return E_POINTER;
    }
    *result = nullptr;
    return guarded([&] { return handOut(monitorSource(monitor), {.monitor = monitor}, iid, result); });
}

} // namespace orvalin::devhost
