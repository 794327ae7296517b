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

} // namespace orvalin
