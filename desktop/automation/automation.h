#pragma once

// What the main window procedure does for UI Automation clients.

#include "desktop/state.h"

#include <windows.h>

namespace orvalin {

// WM_GETOBJECT: the window's provider for UiaRootObjectId, the default answer otherwise.
LRESULT answerGetObject(DesktopState& state, WPARAM wParam, LPARAM lParam);

// Whether the message is a provider's call from another thread; runs it if so.
bool runAutomationCall(DesktopState& state, UINT message, LPARAM lParam);

// After every message and action: the focus event and the status line's announcement.
void announceAutomationChanges(DesktopState& state);

// WM_DESTROY: every provider given out answers UIA_E_ELEMENTNOTAVAILABLE from now
// on, and no new one is given out.
void disconnectAutomation(DesktopState& state);

} // namespace orvalin
