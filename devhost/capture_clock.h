#pragma once

// The stand-in's composition clock: at every vertical blank each capture looks at its
// content, on a thread of its own so that every capture makes its frame at that blank,
// as the system compositor would.

#include <cstdint>
#include <functional>

namespace orvalin::devhost {

// Called at every vertical blank, with that blank's performance counter value, until
// it returns false.
using ClockClient = std::function<bool(int64_t blank)>;

// On a thread of the client's own, started at each blank.
void captureAtEveryVerticalBlank(ClockClient client);

// On the clock's thread, once every capture of that blank has finished.
void runAtEveryVerticalBlank(ClockClient client);

// Processor time (kernel and user, 100-ns units) used so far by the clock's threads,
// those that have ended included.
int64_t clockThreadsProcessorTime();

} // namespace orvalin::devhost
