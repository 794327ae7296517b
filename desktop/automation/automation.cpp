#include "desktop/automation/automation.h"

#include "desktop/automation/provider.h"
#include "platform/platform.h"

namespace orvalin {

LRESULT answerGetObject(DesktopState& state, WPARAM wParam, LPARAM lParam)
{
    // Once disconnected, a window on its way out hands out no new provider.
    if (static_cast<LONG>(lParam) != uia::rootObjectId || (state.automation && state.automation->disconnected())) {
        return DefWindowProcW(state.mainWindow, WM_GETOBJECT, wParam, lParam);
    }
    if (!state.automation) {
        state.automation = std::make_shared<automation::Host>(state);
    }
    const auto root = state.automation->element({Role::Window});
    return platform::table().uiaReturnRawElementProvider(state.mainWindow, wParam, lParam, root.Get());
}

bool runAutomationCall(DesktopState& state, UINT message, LPARAM lParam)
{
    return message == automation::callMessage && state.automation && state.automation->runSentCall(lParam);
}

void announceAutomationChanges(DesktopState& state)
{
    if (state.automation) {
        state.automation->announceChanges(state);
    }
}

void disconnectAutomation(DesktopState& state)
{
    if (state.automation) {
        state.automation->disconnect();
    }
}

} // namespace orvalin
