#pragma once

#include <windows.h>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace orvalin::testing {

// Generous: the host may be slow, but a condition that holds is seen at once.
inline constexpr DWORD defaultWaitMs = 30000;

// Polls until the condition holds or the bound passes; pumps this thread's messages
// meanwhile so that windows of the test process keep working.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = defaultWaitMs);

// Lets threads pass together, or reports that some never came within the default
// bound. Not std::latch: on Windows this libstdc++ (GCC 12) looks for a wake-up, then
// sleeps on a condition variable that the waker signals without the mutex; a wake-up
// between the two is lost.
class StartLine {
public:
    explicit StartLine(int threads) : waiting_(threads) {}

    bool arriveAndWait();

private:
    std::mutex mutex_;
    std::condition_variable allArrived_;
    int waiting_;
};

} // namespace orvalin::testing
