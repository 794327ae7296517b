#pragma once

// What a session is asked before it starts, where the system has the setting: no capture
// border, and frames at the display's rate.

#include "capture/winrt_capture.h"

namespace orvalin {

// Without the settings (Windows 10, builds before 24H2) nothing is done; a setting that
// fails is left as the system has it, and the capture goes on.
void askForSessionOptions(winrt::IGraphicsCaptureSession* session) noexcept;

} // namespace orvalin
