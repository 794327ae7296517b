#include "capture/winrt_capture.h"

#include "base/errors.h"

namespace orvalin::winrt {

EventRevoker::EventRevoker(Microsoft::WRL::ComPtr<IWeakReference> source, const IID& sourceIid,
                           EventRegistrationToken token, Remove remove) noexcept
    : source_(std::move(source)), sourceIid_(sourceIid), token_(token), remove_(remove)
{
}

EventRevoker::EventRevoker(EventRevoker&& other) noexcept
    : source_(std::move(other.source_)), sourceIid_(other.sourceIid_), token_(other.token_),
      remove_(std::exchange(other.remove_, nullptr))
{
}

EventRevoker& EventRevoker::operator=(EventRevoker&& other) noexcept
{
    if (this != &other) {
        revoke();
        source_ = std::move(other.source_);
        sourceIid_ = other.sourceIid_;
        token_ = other.token_;
        remove_ = std::exchange(other.remove_, nullptr);
    }
    return *this;
}

void EventRevoker::revoke() noexcept
{
    const Remove remove = std::exchange(remove_, nullptr);
    const Microsoft::WRL::ComPtr<IWeakReference> source = std::move(source_);
    if (!remove || !source) {
        return;
    }
    Microsoft::WRL::ComPtr<IInspectable> resolved;
    if (SUCCEEDED(source->Resolve(sourceIid_, &resolved)) && resolved) {
        remove(resolved.Get(), token_);
    }
}

void close(IUnknown* object)
{
    Microsoft::WRL::ComPtr<IClosable> closable;
    checkHresult(object->QueryInterface(__uuidof(IClosable), reinterpret_cast<void**>(closable.GetAddressOf())));
    checkHresult(closable->Close());
}

} // namespace orvalin::winrt
