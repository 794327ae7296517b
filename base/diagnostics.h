#pragma once

namespace orvalin {

// Set once at start-up, before any worker exists, when the diagnostics file is open.
extern bool diagnosticsEnabled;

// Sends standard output to the file that ORVALIN_DIAGNOSTICS names, if it can be
// opened; an unusable value leaves diagnostics off without a word.
void openDiagnostics();

} // namespace orvalin
