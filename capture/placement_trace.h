#pragma once

// What made the frame loop move its overlay, written with the geometry trace.

#include "capture/host_calls.h"
#include "capture/options.h"
#include "capture/overlay.h"

#include <cstdint>

namespace orvalin {

enum class PlacementCause {
    present,    // the first show after content that fits was presented
    restore,    // the restore cover of a window leaving the minimised state
    activation, // the target's thread was activated or restacked
    poll,       // the wait's timeout
    frame,
    effects,
    display,
    message, // any other message
};

void writePlacementLine(PlacementCause cause);

// Runs `place` and, with the geometry trace, writes "placement cause=%ls tick=%llu\n" when
// it moved the overlay.
template <typename Place>
void placeTraced(Overlay& overlay, const Options& options, PlacementCause cause, Place&& place)
{
    const uint32_t movesBefore = overlay.moves;
    inHost(place);
    if (options.traceGeometry && overlay.moves != movesBefore) {
        writePlacementLine(cause);
    }
}

} // namespace orvalin
