#pragma once

// Starting, stopping, joining and erasing the targets' workers.

#include "desktop/state.h"

namespace orvalin {

// The only place workers start, stop and are joined, and removed targets erased.
void reconcileTargets(DesktopState& state);

// The user's switch of a target row: on, off, a failed target's retry, or removal.
void toggleTarget(DesktopState& state, Target* target, bool remove);

void removeTarget(DesktopState& state, Target& target);

// Tells every running worker that the display layout changed: a region target then
// finds its monitor again.
void announceDisplayChange(const DesktopState& state);

} // namespace orvalin
