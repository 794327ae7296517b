#pragma once

// The display's stacking against Wine's z-order: the screen shows windows in the
// order the window manager keeps them, as on Windows.

#include <string>

namespace orvalin::testing {

// Empty when the display stacks every visible top-level window as Wine's z-order has
// it; otherwise the first pair it has the other way round.
std::string displayStackingDifference();

// Waits until the display stacks the windows as Wine's z-order has them.
bool displayShowsZOrder();

} // namespace orvalin::testing
