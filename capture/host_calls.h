#pragma once

// With metrics on, the worker's time in the host's calls (graphics, capture, the window
// system) apart from its time in its own code, by the performance counter, over the
// iterations that end with the effects on. The worker's own code between those calls
// never waits, so its time by the counter is the processor time it uses; what the host
// does for it is what the host costs, and on another host costs something else.

#include <cstdint>

namespace orvalin {

// The calling thread's sums, in counter ticks.
struct WorkerTimes {
    int64_t own = 0;
    int64_t host = 0;
};

// The calling thread's sums start again from zero, counted from now on or not at all.
void countHostCalls(bool on);
WorkerTimes workerTimes();

// One iteration after its wait; it counts only when `kept` is called before its end.
class CountedIteration {
public:
    CountedIteration();
    ~CountedIteration();
    CountedIteration(const CountedIteration&) = delete;
    CountedIteration& operator=(const CountedIteration&) = delete;

    void keep() noexcept { kept_ = true; }

private:
    int64_t start_ = 0;
    bool kept_ = false;
};

// A call into the host; calls inside it count once.
class HostCall {
public:
    HostCall();
    ~HostCall();
    HostCall(const HostCall&) = delete;
    HostCall& operator=(const HostCall&) = delete;

private:
    int64_t start_ = 0;
};

// Runs `call` as a host call.
template <typename Call>
decltype(auto) inHost(Call&& call)
{
    const HostCall counted;
    return call();
}

} // namespace orvalin
