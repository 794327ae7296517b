#include "capture/host_calls.h"

#include <windows.h>

namespace orvalin {
namespace {

struct ThreadCount {
    bool counting = false;
    int depth = 0;               // host calls open
    int64_t iterationHost = 0;   // in the iteration under way
    WorkerTimes kept;
};

thread_local ThreadCount count;

int64_t now()
{
    LARGE_INTEGER counter;
    QueryPerformanceCounter(&counter);
    return counter.QuadPart;
}

} // namespace

void countHostCalls(bool on)
{
    count = ThreadCount{};
    count.counting = on;
}

WorkerTimes workerTimes()
{
    return count.kept;
}

CountedIteration::CountedIteration()
{
    if (count.counting) {
        start_ = now();
        count.iterationHost = 0;
    }
}

CountedIteration::~CountedIteration()
{
    if (!count.counting || !kept_) {
        return;
    }
    const int64_t all = now() - start_;
    count.kept.host += count.iterationHost;
    count.kept.own += all - count.iterationHost;
}

HostCall::HostCall()
{
    if (count.counting && count.depth++ == 0) {
        start_ = now();
    }
}

HostCall::~HostCall()
{
    if (count.counting && --count.depth == 0) {
        count.iterationHost += now() - start_;
    }
}

} // namespace orvalin
