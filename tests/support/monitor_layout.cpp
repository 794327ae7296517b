#include "tests/support/monitor_layout.h"

#include "tests/support/wait.h"

#include <algorithm>
#include <cstdlib>
#include <string>

namespace orvalin::testing {
namespace {

// Wine's own way to run a Unix program, waiting for it; 0 when it exited with 0.
using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);

UnixSpawn unixSpawn()
{
    return reinterpret_cast<UnixSpawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
}

bool sameLayout(const MonitorLayout& a, const MonitorLayout& b)
{
    return std::ranges::equal(a, b, [](const RECT& x, const RECT& y) { return EqualRect(&x, &y) != FALSE; });
}

// scripts/testenv layout DIR WIDTHxHEIGHT X,Y,W,H...
std::vector<std::string> layoutCommand(const char* testenv, const MonitorLayout& monitors)
{
    LONG width = 0;
    LONG height = 0;
    for (const RECT& monitor : monitors) {
        width = std::max(width, monitor.right);
        height = std::max(height, monitor.bottom);
    }
    std::vector<std::string> command{"/bin/bash", ORVALIN_SOURCE_DIR "/scripts/testenv", "layout", testenv,
                                     std::to_string(width) + "x" + std::to_string(height)};
    for (const RECT& monitor : monitors) {
        command.push_back(std::to_string(monitor.left) + "," + std::to_string(monitor.top) + ","
                          + std::to_string(monitor.right - monitor.left) + ","
                          + std::to_string(monitor.bottom - monitor.top));
    }
    return command;
}

} // namespace

const MonitorLayout usualMonitors{{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};

MonitorLayout currentMonitors()
{
    MonitorLayout monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR, HDC, LPRECT rect, LPARAM found) -> BOOL {
            reinterpret_cast<MonitorLayout*>(found)->push_back(*rect);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    return monitors;
}

bool setMonitorLayout(const MonitorLayout& monitors)
{
    const char* testenv = std::getenv("ORVALIN_TESTENV");
    const UnixSpawn spawn = unixSpawn();
    if (!testenv || !spawn) {
        return false;
    }
    std::vector<std::string> command = layoutCommand(testenv, monitors);
    std::vector<char*> argv;
    for (std::string& word : command) {
        argv.push_back(word.data());
    }
    argv.push_back(nullptr);
    return spawn(argv.data(), TRUE) == 0 && waitUntil([&] { return sameLayout(currentMonitors(), monitors); });
}

bool restoreUsualMonitors()
{
    return setMonitorLayout({usualMonitors.front()}) && setMonitorLayout(usualMonitors);
}

} // namespace orvalin::testing
