#pragma once

// The handlers registered for one event of a stand-in object.

#include <windows.h>
#include <eventtoken.h>
#include <wrl/client.h>

#include <mutex>
#include <utility>
#include <vector>

namespace orvalin::devhost {

template <typename Handler>
class EventHandlers {
public:
    HRESULT add(Handler* handler, EventRegistrationToken* token)
    {
        if (!handler || !token) {
            return E_INVALIDARG;
        }
        const std::lock_guard lock(mutex_);
        token->value = ++lastToken_;
        handlers_.emplace_back(token->value, handler);
        return S_OK;
    }

    // An unknown token is not an error.
    void remove(EventRegistrationToken token)
    {
        const std::lock_guard lock(mutex_);
        std::erase_if(handlers_, [&](const auto& entry) { return entry.first == token.value; });
    }

    // Calls every handler outside the lock, so that a handler may register or remove.
    template <typename Sender>
    void raise(Sender* sender) const
    {
        std::vector<Microsoft::WRL::ComPtr<Handler>> handlers;
        {
            const std::lock_guard lock(mutex_);
            for (const auto& entry : handlers_) {
                handlers.push_back(entry.second);
            }
        }
        for (const auto& handler : handlers) {
            handler->Invoke(sender, nullptr);
        }
    }

private:
    mutable std::mutex mutex_;
    INT64 lastToken_ = 0;
    std::vector<std::pair<INT64, Microsoft::WRL::ComPtr<Handler>>> handlers_;
};

} // namespace orvalin::devhost
