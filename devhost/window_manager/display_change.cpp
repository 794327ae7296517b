#include "devhost/window_manager/display_change.h"

#include <array>
#include <cwchar>

namespace orvalin::devhost {
namespace {

// Rewritten by Wine's desktop process whenever it takes a layout from the X server.
constexpr wchar_t displayDevicesKey[] = L"HARDWARE\\DEVICEMAP\\VIDEO";
// As long as Wine waits on each window when it announces a layout it set itself.
constexpr UINT answerTimeoutMs = 2000;

std::vector<MONITORINFOEXW> monitorLayout()
{
    std::vector<MONITORINFOEXW> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, LPRECT, LPARAM found) -> BOOL {
            MONITORINFOEXW info{};
            info.cbSize = sizeof info;
            if (GetMonitorInfoW(monitor, &info)) {
                reinterpret_cast<std::vector<MONITORINFOEXW>*>(found)->push_back(info);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

bool sameLayout(const std::vector<MONITORINFOEXW>& a, const std::vector<MONITORINFOEXW>& b)
{
    if (a.size() != b.size()) {
        return false;
    }
    for (size_t i = 0; i < a.size(); ++i) {
        if (!EqualRect(&a[i].rcMonitor, &b[i].rcMonitor) || !EqualRect(&a[i].rcWork, &b[i].rcWork)
            || a[i].dwFlags != b[i].dwFlags || std::wcscmp(a[i].szDevice, b[i].szDevice) != 0) {
            return false;
        }
    }
    return true;
}

// As Windows sends it: the primary screen's colour depth and size.
void announce()
{
    const HDC screen = GetDC(nullptr);
    const WPARAM bitsPerPixel = screen ? GetDeviceCaps(screen, BITSPIXEL) : 32;
    if (screen) {
        ReleaseDC(nullptr, screen);
    }
    const LPARAM size = MAKELPARAM(GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN));
    SendMessageTimeoutW(HWND_BROADCAST, WM_DISPLAYCHANGE, bitsPerPixel, size, SMTO_ABORTIFHUNG, answerTimeoutMs,
                        nullptr);
}

} // namespace

// The layout is read once the key is watched, so that no change falls between the two.
DisplayChanges::DisplayChanges()
    : changed_(CreateEventW(nullptr, FALSE, FALSE, nullptr)), stop_(CreateEventW(nullptr, TRUE, FALSE, nullptr))
{
    if (changed_ && stop_
        && RegOpenKeyExW(HKEY_LOCAL_MACHINE, displayDevicesKey, 0, KEY_NOTIFY, &key_) == ERROR_SUCCESS
        && watchKey()) {
        announced_ = monitorLayout();
        thread_ = std::thread([this] { run(); });
    }
}

DisplayChanges::~DisplayChanges()
{
    if (thread_.joinable()) {
        SetEvent(stop_.get());
        thread_.join();
    }
    if (key_) {
        RegCloseKey(key_);
    }
}

// A notification fires once; each one is asked for again.
bool DisplayChanges::watchKey()
{
    return RegNotifyChangeKeyValue(key_, TRUE, REG_NOTIFY_CHANGE_NAME | REG_NOTIFY_CHANGE_LAST_SET, changed_.get(),
                                   TRUE)
        == ERROR_SUCCESS;
}

// Wine writes the key more than once for one new layout: only a layout that differs from
// the one last announced is announced.
void DisplayChanges::run()
{
    const std::array<HANDLE, 2> events{stop_.get(), changed_.get()};
    while (WaitForMultipleObjects(static_cast<DWORD>(events.size()), events.data(), FALSE, INFINITE)
           == WAIT_OBJECT_0 + 1) {
        if (!watchKey()) {
            return;
        }
        std::vector<MONITORINFOEXW> layout = monitorLayout();
        if (!sameLayout(layout, announced_)) {
            announced_ = std::move(layout);
            announce();
        }
    }
}

} // namespace orvalin::devhost
