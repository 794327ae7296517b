#pragma once

// Windows Graphics Capture over the raw Windows Runtime ABI. MinGW-w64 declares none
// of these interfaces, so they are declared here from their ABI (vtable order, IIDs),
// together with the little the program needs around them: string references,
// activation through the platform seam, event delegates and revokers.

#include "base/com_object.h"
#include "base/errors.h"
#include "base/uuid.h"
#include "platform/platform.h"

#include <windows.h>
#include <eventtoken.h>
#include <inspectable.h>
#include <objidl.h>
#include <winstring.h>
#include <wrl/client.h>

#include <atomic>
#include <utility>

namespace orvalin::winrt {

inline constexpr wchar_t graphicsCaptureSessionClass[] = L"Windows.Graphics.Capture.GraphicsCaptureSession";
inline constexpr wchar_t graphicsCaptureItemClass[] = L"Windows.Graphics.Capture.GraphicsCaptureItem";
inline constexpr wchar_t framePoolClass[] = L"Windows.Graphics.Capture.Direct3D11CaptureFramePool";

struct SizeInt32 {
    INT32 Width;
    INT32 Height;
};

struct TimeSpan {
    INT64 Duration; // 100-ns units
};

enum DirectXPixelFormat : int {
    DirectXPixelFormat_B8G8R8A8UIntNormalized = 87,
};

struct Direct3DMultisampleDescription {
    INT32 Count;
    INT32 Quality;
};

struct Direct3DSurfaceDescription {
    INT32 Width;
    INT32 Height;
    DirectXPixelFormat Format;
    Direct3DMultisampleDescription MultisampleDescription;
};

struct IClosable : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

struct IDirect3DDevice : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};

struct IDirect3DSurface : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* value) = 0;
};

struct IDirect3DDxgiInterfaceAccess : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

struct IWeakReference : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID iid, IInspectable** object) = 0;
};

struct IWeakReferenceSource : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** reference) = 0;
};

struct IGraphicsCaptureItem;
struct IDirect3D11CaptureFramePool;

// TypedEventHandler<GraphicsCaptureItem, IInspectable>
struct IClosedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem* sender, IInspectable* args) = 0;
};

// TypedEventHandler<Direct3D11CaptureFramePool, IInspectable>
struct IFrameArrivedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IDirect3D11CaptureFramePool* sender, IInspectable* args) = 0;
};

template <typename Handler>
struct EventSender;
template <>
struct EventSender<IClosedHandler> {
    using type = IGraphicsCaptureItem;
};
template <>
struct EventSender<IFrameArrivedHandler> {
    using type = IDirect3D11CaptureFramePool;
};

struct IGraphicsCaptureItem : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IClosedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};

struct IGraphicsCaptureItemInterop : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** result) = 0;
};

struct IGraphicsCaptureSession : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

struct IGraphicsCaptureSession2 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};

struct IGraphicsCaptureSession3 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_IsBorderRequired(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsBorderRequired(boolean value) = 0;
};

struct IGraphicsCaptureSession5 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_MinUpdateInterval(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_MinUpdateInterval(TimeSpan value) = 0;
};

struct IGraphicsCaptureSessionStatics : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) = 0;
};

struct IDirect3D11CaptureFrame : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};

struct IDirect3D11CaptureFramePool : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Recreate(IDirect3DDevice* device, DirectXPixelFormat pixelFormat,
                                               INT32 numberOfBuffers, SizeInt32 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryGetNextFrame(IDirect3D11CaptureFrame** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_FrameArrived(IFrameArrivedHandler* handler,
                                                       EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_FrameArrived(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateCaptureSession(IGraphicsCaptureItem* item,
                                                           IGraphicsCaptureSession** result) = 0;
    // Windows.System.IDispatcherQueue, which the program never uses.
    virtual HRESULT STDMETHODCALLTYPE get_DispatcherQueue(IInspectable** value) = 0;
};

struct IDirect3D11CaptureFramePoolStatics2 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat pixelFormat,
                                                         INT32 numberOfBuffers, SizeInt32 size,
                                                         IDirect3D11CaptureFramePool** result) = 0;
};

} // namespace orvalin::winrt

ORVALIN_UUID(IClosable, "30d5a829-7fa4-4026-83bb-d75bae4ea99e", orvalin::winrt)
ORVALIN_UUID(IDirect3DDevice, "a37624ab-8d5f-4650-9d3e-9eae3d9bc670", orvalin::winrt)
ORVALIN_UUID(IDirect3DSurface, "0bf4a146-13c1-4694-bee3-7abf15eaf586", orvalin::winrt)
ORVALIN_UUID(IDirect3DDxgiInterfaceAccess, "a9b3d012-3df2-4ee3-b8d1-8695f457d3c1", orvalin::winrt)
ORVALIN_UUID(IWeakReference, "00000037-0000-0000-c000-000000000046", orvalin::winrt)
ORVALIN_UUID(IWeakReferenceSource, "00000038-0000-0000-c000-000000000046", orvalin::winrt)
ORVALIN_UUID(IClosedHandler, "e9c610c0-a68c-5bd9-8021-8589346eeee2", orvalin::winrt)
ORVALIN_UUID(IFrameArrivedHandler, "51a947f7-79cf-5a3e-a3a5-1289cfa6dfe8", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureItem, "79c3f95b-31f7-4ec2-a464-632ef5d30760", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureItemInterop, "3628e81b-3cac-4c60-b7f4-23ce0e0c3356", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureSession, "814e42a9-f70f-4ad7-939b-fddcc6eb880d", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureSession2, "2c39ae40-7d2e-5044-804e-8b6799d4cf9e", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureSession3, "f2cdd966-22ae-5ea1-9596-3a289344c3be", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureSession5, "67c0ea62-1f85-5061-925a-239be0ac09cb", orvalin::winrt)
ORVALIN_UUID(IGraphicsCaptureSessionStatics, "2224a540-5974-49aa-b232-0882536f4cb5", orvalin::winrt)
ORVALIN_UUID(IDirect3D11CaptureFrame, "fa50c623-38da-4b32-acf3-fa9734ad800e", orvalin::winrt)
ORVALIN_UUID(IDirect3D11CaptureFramePool, "24eb6d22-1975-422e-82e7-780dbd8ddf24", orvalin::winrt)
ORVALIN_UUID(IDirect3D11CaptureFramePoolStatics2, "589b103f-6bbc-5df5-a991-02e28b3b66d5", orvalin::winrt)

namespace orvalin::winrt {

// An HSTRING over a string literal, without a copy; it lives as long as this object.
class HStringReference {
public:
    template <size_t Length>
    explicit HStringReference(const wchar_t (&text)[Length])
    {
        checkHresult(WindowsCreateStringReference(text, Length - 1, &header_, &string_));
    }
    HStringReference(const HStringReference&) = delete; // the string points into header_
    HStringReference& operator=(const HStringReference&) = delete;

    HSTRING get() const noexcept { return string_; }

private:
    HSTRING_HEADER header_{};
    HSTRING string_ = nullptr;
};

// The activation factory of a runtime class, through the platform seam.
template <typename Factory, size_t Length>
Microsoft::WRL::ComPtr<Factory> activationFactory(const wchar_t (&className)[Length])
{
    const HStringReference name(className);
    Microsoft::WRL::ComPtr<Factory> factory;
    checkHresult(platform::table().roGetActivationFactory(name.get(), __uuidof(Factory),
                                                          reinterpret_cast<void**>(factory.GetAddressOf())));
    return factory;
}

// Closes a frame, session, pool or item; a failing Close is raised.
void close(IUnknown* object);

// An event handler object that calls `callback(sender, args)`; it is agile, as
// handlers of free-threaded sources must be.
template <typename Handler, typename Callback>
class Delegate final : public ComObject<Handler, IAgileObject> {
public:
    explicit Delegate(Callback callback) : callback_(std::move(callback)) {}

    // What a handler raises stays here: it must not reach the event's source.
    HRESULT STDMETHODCALLTYPE Invoke(typename EventSender<Handler>::type* sender, IInspectable* args) override
    {
        try {
            callback_(sender, args);
        } catch (...) {
        }
        return S_OK;
    }

private:
    ~Delegate() override = default;

    Callback callback_;
};

template <typename Handler, typename Callback>
Microsoft::WRL::ComPtr<Handler> makeDelegate(Callback callback)
{
    return adoptReference<Handler>(new Delegate<Handler, Callback>(std::move(callback)));
}

// Removes an event registration when it goes, if the source still exists: it holds
// the source only through a weak reference, so it never keeps it alive.
class EventRevoker {
public:
    using Remove = HRESULT (*)(IInspectable* source, EventRegistrationToken token);

    EventRevoker() noexcept = default;
    EventRevoker(Microsoft::WRL::ComPtr<IWeakReference> source, const IID& sourceIid,
                 EventRegistrationToken token, Remove remove) noexcept;
    EventRevoker(EventRevoker&& other) noexcept;
    EventRevoker& operator=(EventRevoker&& other) noexcept;
    ~EventRevoker() { revoke(); }

    // Failures are dropped: a revoker is used on the way out.
    void revoke() noexcept;

private:
    Microsoft::WRL::ComPtr<IWeakReference> source_;
    IID sourceIid_{};
    EventRegistrationToken token_{};
    Remove remove_ = nullptr;
};

// Registers `handler` with the source's `Add` method and returns the revoker that
// calls its `Remove` method.
template <auto Add, auto Remove, typename Source, typename Handler>
EventRevoker registerEvent(Source* source, Handler* handler)
{
    Microsoft::WRL::ComPtr<IWeakReferenceSource> weakSource;
    checkHresult(source->QueryInterface(__uuidof(IWeakReferenceSource),
                                        reinterpret_cast<void**>(weakSource.GetAddressOf())));
    Microsoft::WRL::ComPtr<IWeakReference> weak;
    checkHresult(weakSource->GetWeakReference(&weak));
    EventRegistrationToken token{};
    checkHresult((source->*Add)(handler, &token));
    return EventRevoker(std::move(weak), __uuidof(Source), token,
                        [](IInspectable* resolved, EventRegistrationToken registered) {
                            return (static_cast<Source*>(resolved)->*Remove)(registered);
                        });
}

} // namespace orvalin::winrt
