#pragma once

namespace orvalin {

// A live resize and a one-motion move of one dimmed window, read from the screen at
// every vertical blank; `trace` adds what the frame loop wrote meanwhile.
void runTargetChanges(bool trace);

} // namespace orvalin
