#include "capture/geometry.h"

#include "base/errors.h"
#include "base/screen_rects.h"
#include "platform/platform.h"

#include <dwmapi.h>

#include <cwchar>
#include <new>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

bool isEmpty(const RECT& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

bool cloaked(HWND window)
{
    DWORD cloak = 0;
    return SUCCEEDED(platform::table().dwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloak, sizeof cloak))
        && cloak != 0;
}

bool clientOnScreen(HWND window, RECT& content)
{
    const std::optional<RECT> client = clientRectOnScreen(window);
    if (client) {
        content = *client;
    }
    return client.has_value();
}

// Of a maximised window pushed past its work area, the rest lies under the taskbar or off
// its monitor, and Windows 11 captures none of it: the overlay covers what the work area shows.
void keepMaximisedInWorkArea(HWND window, RECT& content)
{
    MONITORINFO monitor{};
    if (IsZoomed(window) && nearestMonitor(window, monitor)) {
        IntersectRect(&content, &content, &monitor.rcWork);
    }
}

TargetGeometry windowGeometry(HWND window)
{
    TargetGeometry geometry;
    geometry.available = IsWindowVisible(window) && !IsIconic(window) && !cloaked(window)
        && SUCCEEDED(platform::table().dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &geometry.bounds,
                                                             sizeof geometry.bounds))
        && clientOnScreen(window, geometry.content);
    if (geometry.available) {
        keepMaximisedInWorkArea(window, geometry.content);
        geometry.available = !isEmpty(geometry.content);
    }
    return geometry;
}

TargetGeometry regionGeometry(HMONITOR monitor, const RECT& region)
{
    TargetGeometry geometry;
    MONITORINFO info{};
    info.cbSize = sizeof info;
    if (!GetMonitorInfoW(monitor, &info)) {
        return geometry;
    }
    geometry.bounds = info.rcMonitor;
    geometry.available = IntersectRect(&geometry.content, &region, &info.rcMonitor)
        && EqualRect(&geometry.content, &region);
    return geometry;
}

RECT virtualScreen()
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    return RECT{left, top, left + GetSystemMetrics(SM_CXVIRTUALSCREEN), top + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
}

} // namespace

bool nearestMonitor(HWND window, MONITORINFO& info)
{
    info.cbSize = sizeof info;
    return GetMonitorInfoW(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &info) != FALSE;
}

TargetGeometry queryTargetGeometry(const Options& options)
{
    return options.window ? windowGeometry(options.window) : regionGeometry(options.monitor, options.region);
}

RECT cropOf(const TargetGeometry& geometry)
{
    RECT crop = geometry.content;
    OffsetRect(&crop, -geometry.bounds.left, -geometry.bounds.top);
    return crop;
}

RECT coverRect(const RECT& content, const HookState& hooks)
{
    if (!hooks.moveSizing) {
        return content;
    }
    // A window dragged across monitors needs its cover on all of them.
    RECT grown = content;
    InflateRect(&grown, moveSizeMargin, moveSizeMargin);
    const RECT screen = virtualScreen();
    RECT cover{};
    IntersectRect(&cover, &grown, &screen);
    UnionRect(&cover, &cover, &content);
    return cover;
}

std::optional<RECT> restoredRect(const WINDOWPLACEMENT& placement, const MONITORINFO& monitor, bool toolWindow)
{
    RECT rect = placement.rcNormalPosition;
    if ((placement.flags & WPF_RESTORETOMAXIMIZED) || placement.showCmd == SW_SHOWMAXIMIZED) {
        rect = monitor.rcWork;
    } else if (!toolWindow) {
        // The normal position is in workspace coordinates, except for tool windows.
        OffsetRect(&rect, monitor.rcWork.left - monitor.rcMonitor.left, monitor.rcWork.top - monitor.rcMonitor.top);
    }
    if (isEmpty(rect)) {
        return std::nullopt;
    }
    return rect;
}

std::optional<RECT> restoredRect(HWND target)
{
    WINDOWPLACEMENT placement{};
    placement.length = sizeof placement;
    MONITORINFO monitor{};
    if (!GetWindowPlacement(target, &placement) || !nearestMonitor(target, monitor)) {
        return std::nullopt;
    }
    const bool toolWindow = (GetWindowLongPtrW(target, GWL_EXSTYLE) & WS_EX_TOOLWINDOW) != 0;
    return restoredRect(placement, monitor, toolWindow);
}

ComPtr<ID3D11Texture2D> frameTexture(winrt::IDirect3D11CaptureFrame* frame)
{
    ComPtr<winrt::IDirect3DSurface> surface;
    checkHresult(frame->get_Surface(&surface));
    ComPtr<winrt::IDirect3DDxgiInterfaceAccess> access;
    checkHresult(surface.As(&access));
    ComPtr<ID3D11Texture2D> texture;
    checkHresult(access->GetInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())));
    return texture;
}

void logGeometryMismatch(const wchar_t* reason, winrt::IDirect3D11CaptureFrame* frame, winrt::SizeInt32 contentSize,
                         winrt::SizeInt32 poolSize, const RECT& bounds, const RECT& crop, const Overlay& overlay)
{
    D3D11_TEXTURE2D_DESC texture{};
    try {
        frameTexture(frame)->GetDesc(&texture);
    } catch (const hresult_error&) {
        // Only a trace line: the texture's size is written as 0x0.
    } catch (const std::bad_alloc&) {
        // E_OUTOFMEMORY is raised as this; the same holds.
    }
    std::wprintf(L"geometry mismatch tick=%llu reason=%ls content=%dx%d pool=%dx%d texture=%ux%u bounds=%ldx%ld "
                 L"crop=(%ld,%ld)-(%ld,%ld) overlay_visible=%d retained=%ux%u fitted=%ux%u\n",
                 GetTickCount64(), reason, contentSize.Width, contentSize.Height, poolSize.Width, poolSize.Height,
                 texture.Width, texture.Height, bounds.right - bounds.left, bounds.bottom - bounds.top, crop.left,
                 crop.top, crop.right, crop.bottom, IsWindowVisible(overlay.window) ? 1 : 0, overlay.retainedWidth,
                 overlay.retainedHeight, overlay.fittedWidth, overlay.fittedHeight);
}

} // namespace orvalin
