#include "desktop/pickers.h"

namespace orvalin {

// The picker and the preview frame are not built yet: their classes exist, but no
// window of them is created.
LRESULT CALLBACK previewWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

LRESULT CALLBACK pickerWindowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcW(window, message, wParam, lParam);
}

} // namespace orvalin
