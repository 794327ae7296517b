#include "devhost/vertical_blank.h"

#include <windows.h>

namespace orvalin::devhost {
namespace {

int64_t counterFrequency()
{
    static const int64_t frequency = [] {
        LARGE_INTEGER value{};
        QueryPerformanceFrequency(&value);
        return value.QuadPart;
    }();
    return frequency;
}

} // namespace

int64_t counterNow()
{
    LARGE_INTEGER value{};
    QueryPerformanceCounter(&value);
    return value.QuadPart;
}

int64_t verticalBlankAfter(int64_t counter)
{
    const int64_t frequency = counterFrequency();
    const int64_t blank = counter * refreshRate / frequency + 1;
    const int64_t next = blank * frequency / refreshRate;
    return next > counter ? next : (blank + 1) * frequency / refreshRate; // the grid's values are rounded down
}

int64_t waitForVerticalBlank()
{
    const int64_t frequency = counterFrequency();
    const int64_t next = verticalBlankAfter(counterNow());
    for (int64_t now = counterNow(); now < next; now = counterNow()) {
        const int64_t remainingMs = ((next - now) * 1000 + frequency - 1) / frequency;
        Sleep(static_cast<DWORD>(remainingMs));
    }
    return next;
}

int64_t counterTo100ns(int64_t counter)
{
    const int64_t frequency = counterFrequency();
    return counter / frequency * 10'000'000 + counter % frequency * 10'000'000 / frequency;
}

} // namespace orvalin::devhost
