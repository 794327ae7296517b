#pragma once

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

// The entry point's work: diagnostics, DPI awareness, then the desktop.
int startOrvalin(HINSTANCE instance);

// Registers the classes, builds the state, runs the main window's message loop and
// returns the exit code.
int runDesktop(HINSTANCE instance, WorkerEntry workerEntry);

} // namespace orvalin
