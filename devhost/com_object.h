#pragma once

// What the stand-in objects add to the program's COM plumbing: the Windows Runtime's
// IInspectable and weak references for event sources.

#include "base/com_object.h"
#include "capture/winrt_capture.h"

#include <windows.h>
#include <inspectable.h>
#include <wrl/client.h>

#include <memory>

namespace orvalin::devhost {

// Windows Runtime errors MinGW-w64 does not name.
inline constexpr HRESULT objectClosedError = static_cast<HRESULT>(0x80000013);   // RO_E_CLOSED
inline constexpr HRESULT illegalMethodCallError = static_cast<HRESULT>(0x8000000E); // E_ILLEGAL_METHOD_CALL

// The IInspectable part of a Windows Runtime object; the program asks none of it.
template <typename... Interfaces>
class RuntimeObject : public ComObject<Interfaces...> {
public:
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override
    {
        if (!count || !iids) {
            return E_POINTER;
        }
        *count = 0;
        *iids = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override
    {
        if (!name) {
            return E_POINTER;
        }
        *name = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override
    {
        if (!level) {
            return E_POINTER;
        }
        *level = BaseTrust;
        return S_OK;
    }

protected:
    // For objects that implement IWeakReferenceSource.
    HRESULT makeWeakReference(winrt::IWeakReference** reference);
};

class WeakReference final : public ComObject<winrt::IWeakReference> {
public:
    WeakReference(IUnknown* object, std::shared_ptr<Lifetime> lifetime) : target_(object, std::move(lifetime)) {}

    HRESULT STDMETHODCALLTYPE Resolve(REFIID iid, IInspectable** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = nullptr;
        const Microsoft::WRL::ComPtr<IUnknown> strong = target_.lock();
        if (!strong) {
            return S_OK; // gone: a null result, not an error
        }
        return strong->QueryInterface(iid, reinterpret_cast<void**>(object));
    }

private:
    WeakPointer<IUnknown> target_;
};

template <typename... Interfaces>
HRESULT RuntimeObject<Interfaces...>::makeWeakReference(winrt::IWeakReference** reference)
{
    if (!reference) {
        return E_POINTER;
    }
    *reference = new WeakReference(this->identity(), this->lifetime());
    return S_OK;
}

// The stand-in's own object behind an interface pointer that a caller hands back,
// or null when the pointer is not one of ours.
template <typename Implementation>
Microsoft::WRL::ComPtr<Implementation> implementationOf(IUnknown* object)
{
    Microsoft::WRL::ComPtr<Implementation> implementation;
    if (object) {
        object->QueryInterface(__uuidof(Implementation), reinterpret_cast<void**>(implementation.GetAddressOf()));
    }
    return implementation;
}

} // namespace orvalin::devhost
