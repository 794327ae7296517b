#include "base/screen_rects.h"

namespace orvalin {

std::optional<RECT> clientRectOnScreen(HWND window)
{
    RECT client{};
    if (!GetClientRect(window, &client)) {
        return std::nullopt;
    }
    // Two points are mapped as a rectangle: a mirrored window's corners come back
    // with left and right in screen order. Zero is also the result of a zero offset.
    SetLastError(ERROR_SUCCESS);
    if (!MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2) && GetLastError() != ERROR_SUCCESS) {
        return std::nullopt;
    }
    return client;
}

} // namespace orvalin
