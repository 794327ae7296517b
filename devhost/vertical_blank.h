#pragma once

// The simulated display refreshes at 60 Hz, on a grid of the performance counter.

#include <cstdint>

namespace orvalin::devhost {

inline constexpr int64_t refreshRate = 60;

// The performance counter now.
int64_t counterNow();

// The first vertical blank of the grid after this counter value.
int64_t verticalBlankAfter(int64_t counter);

// Returns once the next vertical blank of the grid has passed; gives that blank.
int64_t waitForVerticalBlank();

// A counter value in 100-ns units, the unit of capture timestamps.
int64_t counterTo100ns(int64_t counter);

} // namespace orvalin::devhost
