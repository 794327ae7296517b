#pragma once

// The COM plumbing of the stand-in objects: reference counting, QueryInterface over
// the implemented interfaces, and weak references for event sources.

#include "capture/winrt_capture.h"

#include <windows.h>
#include <inspectable.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <new>
#include <tuple>
#include <type_traits>

namespace orvalin::devhost {

// Windows Runtime errors MinGW-w64 does not name.
inline constexpr HRESULT objectClosedError = static_cast<HRESULT>(0x80000013);   // RO_E_CLOSED
inline constexpr HRESULT illegalMethodCallError = static_cast<HRESULT>(0x8000000E); // E_ILLEGAL_METHOD_CALL

// The strong count of an object, shared with its weak references so that they can
// tell whether it still lives.
struct Lifetime {
    std::atomic<ULONG> strong{1};

    // Adds a strong reference unless the object is already going.
    bool tryAddStrong() noexcept
    {
        ULONG count = strong.load();
        while (count != 0) {
            if (strong.compare_exchange_weak(count, count + 1)) {
                return true;
            }
        }
        return false;
    }
};

template <typename... Interfaces>
class ComObject : public Interfaces... {
public:
    ComObject(const ComObject&) = delete;
    ComObject& operator=(const ComObject&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (!object) {
            return E_POINTER;
        }
        *object = findInterface(iid);
        if (!*object) {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++lifetime_->strong; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --lifetime_->strong;
        if (left == 0) {
            delete this;
        }
        return left;
    }

protected:
    ComObject() = default;
    virtual ~ComObject() = default;

    // The object seen through the interface with this IID, or null.
    virtual void* findInterface(REFIID iid)
    {
        if (iid == __uuidof(IUnknown)) {
            return static_cast<IUnknown*>(static_cast<First*>(this));
        }
        void* found = nullptr;
        ((found = found ? found : asInterface<Interfaces>(iid)), ...);
        return found;
    }

    // For objects that implement IWeakReferenceSource.
    HRESULT makeWeakReference(winrt::IWeakReference** reference);

    const std::shared_ptr<Lifetime>& lifetime() const noexcept { return lifetime_; }

private:
    using First = std::tuple_element_t<0, std::tuple<Interfaces...>>;

    template <typename Interface>
    void* asInterface(REFIID iid)
    {
        if (iid == __uuidof(Interface)) {
            return static_cast<Interface*>(this);
        }
        if constexpr (std::is_base_of_v<IInspectable, Interface>) {
            if (iid == __uuidof(IInspectable)) {
                return static_cast<IInspectable*>(static_cast<Interface*>(this));
            }
        }
        return nullptr;
    }

    std::shared_ptr<Lifetime> lifetime_ = std::make_shared<Lifetime>();
};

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
};

// A strong reference to an object if it still lives; kept by whoever must not keep
// the object alive.
template <typename Object>
class WeakPointer {
public:
    WeakPointer() = default;
    WeakPointer(Object* object, std::shared_ptr<Lifetime> lifetime)
        : object_(object), lifetime_(std::move(lifetime))
    {
    }

    Microsoft::WRL::ComPtr<Object> lock() const
    {
        if (lifetime_ && lifetime_->tryAddStrong()) {
            return winrt::adoptReference(object_);
        }
        return nullptr;
    }

private:
    Object* object_ = nullptr;
    std::shared_ptr<Lifetime> lifetime_;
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
HRESULT ComObject<Interfaces...>::makeWeakReference(winrt::IWeakReference** reference)
{
    if (!reference) {
        return E_POINTER;
    }
    *reference = new WeakReference(static_cast<IUnknown*>(static_cast<First*>(this)), lifetime_);
    return S_OK;
}

template <typename Object, typename... Arguments>
Microsoft::WRL::ComPtr<Object> makeObject(Arguments&&... arguments)
{
    return winrt::adoptReference(new Object(std::forward<Arguments>(arguments)...));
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
