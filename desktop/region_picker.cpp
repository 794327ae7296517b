#include "desktop/region_picker.h"

#include "desktop/pickers.h"

#include <algorithm>

namespace orvalin {
namespace {

// Right and bottom are exclusive: a press and release at one point give an empty rectangle.
RECT regionBetween(POINT a, POINT b)
{
    return RECT{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

bool showsRegion(const PickerState& picker)
{
    return picker.dragging && !picker.picksWindow;
}

} // namespace

void paintPicker(const PickerState& picker, HWND window)
{
    PAINTSTRUCT paint{};
    const HDC dc = BeginPaint(window, &paint);
    RECT client{};
    GetClientRect(window, &client);
    FillRect(dc, &client, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    if (showsRegion(picker)) {
        POINT anchor = picker.anchor;
        POINT cursor = picker.cursor;
        ScreenToClient(window, &anchor);
        ScreenToClient(window, &cursor);
        const RECT region = regionBetween(anchor, cursor);
        FrameRect(dc, &region, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    EndPaint(window, &paint);
}

void trackRegion(PickerState& picker, HWND window)
{
    // Only drawn: it follows the pointer as it is now; the release takes its message's point.
    if (showsRegion(picker) && GetCursorPos(&picker.cursor)) {
        InvalidateRect(window, nullptr, FALSE);
    }
}

void finishRegion(DesktopState& state, HWND owner)
{
    RECT region = regionBetween(state.picker.anchor, state.picker.cursor);
    // A click without a drag, or a straight line, only ends picking.
    if (!IsRectEmpty(&region)) {
        sendPickerMessage(state, owner, RegionPickedMessage, 0, reinterpret_cast<LPARAM>(&region));
    }
}

} // namespace orvalin
