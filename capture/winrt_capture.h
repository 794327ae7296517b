#pragma once

// Windows Graphics Capture over the raw Windows Runtime ABI. MinGW-w64 declares none
// of these interfaces, so they are declared here from their ABI (vtable order, IIDs),
// together with the little the program needs around them: string references,
// activation through the platform seam, event delegates and revokers.

#include "app/errors.h"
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

MIDL_INTERFACE("30d5a829-7fa4-4026-83bb-d75bae4ea99e")
IClosable : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Close() = 0;
};

MIDL_INTERFACE("a37624ab-8d5f-4650-9d3e-9eae3d9bc670")
IDirect3DDevice : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE Trim() = 0;
};

MIDL_INTERFACE("0bf4a146-13c1-4694-bee3-7abf15eaf586")
IDirect3DSurface : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Description(Direct3DSurfaceDescription* value) = 0;
};

MIDL_INTERFACE("a9b3d012-3df2-4ee3-b8d1-8695f457d3c1")
IDirect3DDxgiInterfaceAccess : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetInterface(REFIID iid, void** object) = 0;
};

MIDL_INTERFACE("00000037-0000-0000-c000-000000000046")
IWeakReference : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Resolve(REFIID iid, IInspectable** object) = 0;
};

MIDL_INTERFACE("00000038-0000-0000-c000-000000000046")
IWeakReferenceSource : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetWeakReference(IWeakReference** reference) = 0;
};

struct IGraphicsCaptureItem;
struct IDirect3D11CaptureFramePool;

// TypedEventHandler<GraphicsCaptureItem, IInspectable>
MIDL_INTERFACE("e9c610c0-a68c-5bd9-8021-8589346eeee2")
IClosedHandler : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke(IGraphicsCaptureItem* sender, IInspectable* args) = 0;
};

// TypedEventHandler<Direct3D11CaptureFramePool, IInspectable>
MIDL_INTERFACE("51a947f7-79cf-5a3e-a3a5-1289cfa6dfe8")
IFrameArrivedHandler : public IUnknown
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

MIDL_INTERFACE("79c3f95b-31f7-4ec2-a464-632ef5d30760")
IGraphicsCaptureItem : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_DisplayName(HSTRING* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(SizeInt32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Closed(IClosedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Closed(EventRegistrationToken token) = 0;
};

MIDL_INTERFACE("3628e81b-3cac-4c60-b7f4-23ce0e0c3356")
IGraphicsCaptureItemInterop : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE CreateForWindow(HWND window, REFIID iid, void** result) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateForMonitor(HMONITOR monitor, REFIID iid, void** result) = 0;
};

MIDL_INTERFACE("814e42a9-f70f-4ad7-939b-fddcc6eb880d")
IGraphicsCaptureSession : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE StartCapture() = 0;
};

MIDL_INTERFACE("2c39ae40-7d2e-5044-804e-8b6799d4cf9e")
IGraphicsCaptureSession2 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_IsCursorCaptureEnabled(boolean* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_IsCursorCaptureEnabled(boolean value) = 0;
};

MIDL_INTERFACE("2224a540-5974-49aa-b232-0882536f4cb5")
IGraphicsCaptureSessionStatics : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE IsSupported(boolean* result) = 0;
};

MIDL_INTERFACE("fa50c623-38da-4b32-acf3-fa9734ad800e")
IDirect3D11CaptureFrame : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE get_Surface(IDirect3DSurface** value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SystemRelativeTime(TimeSpan* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ContentSize(SizeInt32* value) = 0;
};

MIDL_INTERFACE("24eb6d22-1975-422e-82e7-780dbd8ddf24")
IDirect3D11CaptureFramePool : public IInspectable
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

MIDL_INTERFACE("589b103f-6bbc-5df5-a991-02e28b3b66d5")
IDirect3D11CaptureFramePoolStatics2 : public IInspectable
{
    virtual HRESULT STDMETHODCALLTYPE CreateFreeThreaded(IDirect3DDevice* device, DirectXPixelFormat pixelFormat,
                                                         INT32 numberOfBuffers, SizeInt32 size,
                                                         IDirect3D11CaptureFramePool** result) = 0;
};

} // namespace orvalin::winrt

#ifdef __CRT_UUID_DECL
__CRT_UUID_DECL(orvalin::winrt::IClosable, 0x30d5a829, 0x7fa4, 0x4026, 0x83, 0xbb, 0xd7, 0x5b, 0xae, 0x4e, 0xa9, 0x9e)
__CRT_UUID_DECL(orvalin::winrt::IDirect3DDevice, 0xa37624ab, 0x8d5f, 0x4650, 0x9d, 0x3e, 0x9e, 0xae, 0x3d, 0x9b, 0xc6, 0x70)
__CRT_UUID_DECL(orvalin::winrt::IDirect3DSurface, 0x0bf4a146, 0x13c1, 0x4694, 0xbe, 0xe3, 0x7a, 0xbf, 0x15, 0xea, 0xf5, 0x86)
__CRT_UUID_DECL(orvalin::winrt::IDirect3DDxgiInterfaceAccess, 0xa9b3d012, 0x3df2, 0x4ee3, 0xb8, 0xd1, 0x86, 0x95, 0xf4, 0x57, 0xd3, 0xc1)
__CRT_UUID_DECL(orvalin::winrt::IWeakReference, 0x00000037, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
__CRT_UUID_DECL(orvalin::winrt::IWeakReferenceSource, 0x00000038, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46)
__CRT_UUID_DECL(orvalin::winrt::IClosedHandler, 0xe9c610c0, 0xa68c, 0x5bd9, 0x80, 0x21, 0x85, 0x89, 0x34, 0x6e, 0xee, 0xe2)
__CRT_UUID_DECL(orvalin::winrt::IFrameArrivedHandler, 0x51a947f7, 0x79cf, 0x5a3e, 0xa3, 0xa5, 0x12, 0x89, 0xcf, 0xa6, 0xdf, 0xe8)
__CRT_UUID_DECL(orvalin::winrt::IGraphicsCaptureItem, 0x79c3f95b, 0x31f7, 0x4ec2, 0xa4, 0x64, 0x63, 0x2e, 0xf5, 0xd3, 0x07, 0x60)
__CRT_UUID_DECL(orvalin::winrt::IGraphicsCaptureItemInterop, 0x3628e81b, 0x3cac, 0x4c60, 0xb7, 0xf4, 0x23, 0xce, 0x0e, 0x0c, 0x33, 0x56)
__CRT_UUID_DECL(orvalin::winrt::IGraphicsCaptureSession, 0x814e42a9, 0xf70f, 0x4ad7, 0x93, 0x9b, 0xfd, 0xdc, 0xc6, 0xeb, 0x88, 0x0d)
__CRT_UUID_DECL(orvalin::winrt::IGraphicsCaptureSession2, 0x2c39ae40, 0x7d2e, 0x5044, 0x80, 0x4e, 0x8b, 0x67, 0x99, 0xd4, 0xcf, 0x9e)
__CRT_UUID_DECL(orvalin::winrt::IGraphicsCaptureSessionStatics, 0x2224a540, 0x5974, 0x49aa, 0xb2, 0x32, 0x08, 0x82, 0x53, 0x6f, 0x4c, 0xb5)
__CRT_UUID_DECL(orvalin::winrt::IDirect3D11CaptureFrame, 0xfa50c623, 0x38da, 0x4b32, 0xac, 0xf3, 0xfa, 0x97, 0x34, 0xad, 0x80, 0x0e)
__CRT_UUID_DECL(orvalin::winrt::IDirect3D11CaptureFramePool, 0x24eb6d22, 0x1975, 0x422e, 0x82, 0xe7, 0x78, 0x0d, 0xbd, 0x8d, 0xdf, 0x24)
__CRT_UUID_DECL(orvalin::winrt::IDirect3D11CaptureFramePoolStatics2, 0x589b103f, 0x6bbc, 0x5df5, 0xa9, 0x91, 0x02, 0xe2, 0x8b, 0x3b, 0x66, 0xd5)
#endif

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

// Owns the one reference a new COM object starts with. MinGW-w64's ComPtr::Attach
// adds a reference, unlike the Windows SDK's, so it cannot be used for this.
template <typename Interface>
Microsoft::WRL::ComPtr<Interface> adoptReference(Interface* object) noexcept
{
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

// Closes a frame, session, pool or item; a failing Close is raised.
void close(IUnknown* object);

// An event handler object that calls `callback(sender, args)`; it is agile, as
// handlers of free-threaded sources must be.
template <typename Handler, typename Callback>
class Delegate final : public Handler {
public:
    explicit Delegate(Callback callback) : callback_(std::move(callback)) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        if (iid == __uuidof(IUnknown) || iid == __uuidof(Handler) || iid == __uuidof(IAgileObject)) {
            *object = static_cast<Handler*>(this);
            AddRef();
            return S_OK;
        }
        *object = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --references_;
        if (left == 0) {
            delete this;
        }
        return left;
    }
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
    ~Delegate() = default;

    Callback callback_;
    std::atomic<ULONG> references_{1};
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
