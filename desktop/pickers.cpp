#include "desktop/pickers.h"

namespace orvalin {

// The pickers and the preview frame are not built yet: their classes exist, no
// window of them is created, and starting a picker or previewing does nothing more
// than select.
LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

void startPicker(DesktopState&, bool)
{
}

void previewCandidate(DesktopState& state, int32_t index)
{
    state.selectedCandidate = index;
}

void updatePreview(DesktopState&)
{
}

void hidePreview(DesktopState& state)
{
    state.previewSubject = nullptr;
    if (state.previewWindow && IsWindowVisible(state.previewWindow)) {
        ShowWindow(state.previewWindow, SW_HIDE);
    }
}

LRESULT sendPickerMessage(DesktopState& state, HWND owner, UINT message, WPARAM wParam, LPARAM lParam)
{
    state.pickerMessageInFlight = message;
    const LRESULT result = SendMessageW(owner, message, wParam, lParam);
    state.pickerMessageInFlight = 0;
    return result;
}

bool acceptPickerMessage(DesktopState& state, UINT message)
{
    // A message sent from another thread or process, or a posted one, finds no send in flight.
    if (InSendMessage() || state.pickerMessageInFlight != message) {
        return false;
    }
    state.pickerMessageInFlight = 0;
    return true;
}

} // namespace orvalin
