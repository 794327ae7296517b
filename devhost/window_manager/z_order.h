#pragma once

// Wine's z-order, as the display must show it.

#include <windows.h>

#include <cstdint>
#include <vector>

namespace orvalin::devhost {

// The X windows of the visible top-level windows, in Wine's z-order, top first.
std::vector<uintptr_t> visibleZOrder();

} // namespace orvalin::devhost
