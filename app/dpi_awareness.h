#pragma once

namespace orvalin {

// Makes the process per-monitor v2 aware. True also when it already is: a manifest or
// a compatibility setting sets the awareness before the program runs, and Windows then
// refuses to set it again.
bool becomePerMonitorV2Aware();

} // namespace orvalin
