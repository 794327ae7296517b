#include "tests/support/wait.h"

#include <chrono>

namespace orvalin::testing {

bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs)
{
    const ULONGLONG deadline = GetTickCount64() + timeoutMs;
    for (;;) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        if (condition()) {
            return true;
        }
        if (GetTickCount64() >= deadline) {
            return false;
        }
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 5, QS_ALLINPUT);
    }
}

bool StartLine::arriveAndWait()
{
    std::unique_lock lock(mutex_);
    if (--waiting_ == 0) {
        allArrived_.notify_all();
    }
    return allArrived_.wait_for(lock, std::chrono::milliseconds(defaultWaitMs), [&] { return waiting_ == 0; });
}

} // namespace orvalin::testing
