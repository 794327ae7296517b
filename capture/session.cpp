#include "capture/session.h"

#include "capture/session_options.h"

#include <stdexcept>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using namespace winrt;

ComPtr<IGraphicsCaptureItem> createItem(const Options& options)
{
    const auto interop = activationFactory<IGraphicsCaptureItemInterop>(graphicsCaptureItemClass);
    ComPtr<IGraphicsCaptureItem> item;
    void** result = reinterpret_cast<void**>(item.GetAddressOf());
    if (options.window) {
        checkHresult(interop->CreateForWindow(options.window, __uuidof(IGraphicsCaptureItem), result));
    } else {
        checkHresult(interop->CreateForMonitor(options.monitor, __uuidof(IGraphicsCaptureItem), result));
    }
    return item;
}

ComPtr<IDirect3DDevice> wrapDevice(IDXGIDevice* dxgiDevice)
{
    ComPtr<IInspectable> wrapped;
    checkHresult(platform::table().createDirect3D11DeviceFromDXGIDevice(dxgiDevice, &wrapped));
    ComPtr<IDirect3DDevice> device;
    checkHresult(wrapped.As(&device));
    return device;
}

// Errors of Close are dropped: destruction never raises.
void closeIgnoringErrors(IInspectable* object) noexcept
{
    ComPtr<IClosable> closable;
    if (SUCCEEDED(object->QueryInterface(__uuidof(IClosable), reinterpret_cast<void**>(closable.GetAddressOf())))) {
        closable->Close();
    }
}

} // namespace

Wake::Wake() : event(checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr)))
{
}

LiveCapture::LiveCapture(const Device& device, const Options& options) : wake(std::make_shared<Wake>())
{
    boolean supported = false;
    checkHresult(activationFactory<IGraphicsCaptureSessionStatics>(graphicsCaptureSessionClass)
                     ->IsSupported(&supported));
    if (!supported) {
        throw std::runtime_error(captureUnavailableText);
    }
    item = createItem(options);
    direct3DDevice = wrapDevice(device.dxgiDevice.Get());
    checkHresult(item->get_Size(&poolSize));
    checkHresult(activationFactory<IDirect3D11CaptureFramePoolStatics2>(framePoolClass)
                     ->CreateFreeThreaded(direct3DDevice.Get(), pixelFormat, bufferCount, poolSize, &framePool));

    // The handlers only signal; every frame is taken on the worker thread.
    const auto onClosed = makeDelegate<IClosedHandler>([wake = wake](IGraphicsCaptureItem*, IInspectable*) {
        wake->closed.store(true);
        SetEvent(wake->event.get());
    });
    closedRevoker = registerEvent<&IGraphicsCaptureItem::add_Closed, &IGraphicsCaptureItem::remove_Closed>(
        item.Get(), onClosed.Get());
    const auto onFrameArrived = makeDelegate<IFrameArrivedHandler>(
        [wake = wake](IDirect3D11CaptureFramePool*, IInspectable*) { SetEvent(wake->event.get()); });
    frameArrivedRevoker = registerEvent<&IDirect3D11CaptureFramePool::add_FrameArrived,
                                        &IDirect3D11CaptureFramePool::remove_FrameArrived>(
        framePool.Get(), onFrameArrived.Get());

    checkHresult(framePool->CreateCaptureSession(item.Get(), &session));
    ComPtr<IGraphicsCaptureSession2> cursorSetting;
    checkHresult(session.As(&cursorSetting));
    checkHresult(cursorSetting->put_IsCursorCaptureEnabled(false));
    askForSessionOptions(session.Get());
    checkHresult(session->StartCapture());
}

LiveCapture::~LiveCapture()
{
    frameArrivedRevoker.revoke();
    closedRevoker.revoke();
    closeIgnoringErrors(session.Get());
    closeIgnoringErrors(framePool.Get());
    // The members then go in reverse order: session, pool, device, item, wake.
}

void LiveCapture::recreatePool(SizeInt32 size)
{
    poolSize = size;
    checkHresult(framePool->Recreate(direct3DDevice.Get(), pixelFormat, bufferCount, poolSize));
}

} // namespace orvalin
