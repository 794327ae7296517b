#pragma once

// The COM plumbing every object of the program's own shares: the capture delegates, the
// automation providers, the dev host's stand-ins and the tests' fakes. Reference
// counting, QueryInterface over the implemented interfaces, and a strong count that
// weak references can share.

#include "base/uuid.h"

#include <windows.h>
#include <inspectable.h>
#include <unknwn.h>
#include <wrl/client.h>

#include <atomic>
#include <memory>
#include <tuple>
#include <type_traits>
#include <utility>

namespace orvalin {

// A reference the caller already holds, taken over without another AddRef.
template <typename Interface>
Microsoft::WRL::ComPtr<Interface> adoptReference(Interface* object) noexcept
{
    Microsoft::WRL::ComPtr<Interface> owner;
    *owner.GetAddressOf() = object;
    return owner;
}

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
            return identity();
        }
        void* found = nullptr;
        ((found = found ? found : asInterface<Interfaces>(iid)), ...);
        return found;
    }

    // The object's one IUnknown.
    IUnknown* identity() noexcept { return static_cast<IUnknown*>(static_cast<First*>(this)); }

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
            return adoptReference(object_);
        }
        return nullptr;
    }

private:
    Object* object_ = nullptr;
    std::shared_ptr<Lifetime> lifetime_;
};

template <typename Object, typename... Arguments>
Microsoft::WRL::ComPtr<Object> makeObject(Arguments&&... arguments)
{
    return adoptReference(new Object(std::forward<Arguments>(arguments)...));
}

} // namespace orvalin
