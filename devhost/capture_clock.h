#pragma once

// The stand-in's composition clock: one thread that wakes at every vertical blank
// and lets each capture look at its content, as the system compositor would.

#include <functional>

namespace orvalin::devhost {

// Called on the clock's thread at every vertical blank until it returns false.
using ClockClient = std::function<bool()>;

void runAtEveryVerticalBlank(ClockClient client);

} // namespace orvalin::devhost
