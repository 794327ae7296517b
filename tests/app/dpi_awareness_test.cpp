// Per-monitor v2 awareness at start-up, whether or not something set it before the program ran.

#include "app/dpi_awareness.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"

#include <gtest/gtest.h>

#include <optional>

namespace orvalin {
namespace {

// Runs the step with the stand-ins in force and the thread at the given awareness.
bool becomesAware(std::optional<DWORD> refusal, DPI_AWARENESS_CONTEXT threadAwareness)
{
    platform::install(devhost::standInTable());
    if (refusal) {
        devhost::injectFault(devhost::EntryPoint::SetProcessDpiAwarenessContext, *refusal);
    }
    const DPI_AWARENESS_CONTEXT previous = SetThreadDpiAwarenessContext(threadAwareness);
    const bool aware = becomePerMonitorV2Aware();
    SetThreadDpiAwarenessContext(previous);
    devhost::clearFaults();
    platform::install(platform::systemTable());
    return aware;
}

TEST(DpiAwareness, GoesOnWhenTheAwarenessIsAlreadyPerMonitorV2)
{
    struct Case {
        const char* what;
        std::optional<DWORD> refusal;
        DPI_AWARENESS_CONTEXT threadAwareness;
        bool aware;
    };
    // The host stands its per-monitor awareness in for v2.
    const Case cases[] = {
        {"set as asked", std::nullopt, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, true},
        {"already set by a manifest", ERROR_ACCESS_DENIED, DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE, true},
        {"refused, and unaware", ERROR_ACCESS_DENIED, DPI_AWARENESS_CONTEXT_UNAWARE, false},
        {"refused, and system aware", ERROR_INVALID_PARAMETER, DPI_AWARENESS_CONTEXT_SYSTEM_AWARE, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(becomesAware(c.refusal, c.threadAwareness), c.aware);
    }
}

} // namespace
} // namespace orvalin
