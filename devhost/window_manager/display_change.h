#pragma once

// Windows sends WM_DISPLAYCHANGE to every top-level window once the display layout has
// changed. Wine 8 takes a new layout from the X server, its desktop process writing the
// display devices to the registry again, and sends nothing; so the window manager watches
// that registry key and announces each new layout itself.

#include "base/handle.h"

#include <windows.h>

#include <thread>
#include <vector>

namespace orvalin::devhost {

class DisplayChanges {
public:
    DisplayChanges();
    ~DisplayChanges();
    DisplayChanges(const DisplayChanges&) = delete;
    DisplayChanges& operator=(const DisplayChanges&) = delete;

    // False when the registry key cannot be watched.
    bool watching() const noexcept { return thread_.joinable(); }

private:
    bool watchKey();
    void run();

    HKEY key_ = nullptr;
    UniqueHandle changed_;
    UniqueHandle stop_;
    std::vector<MONITORINFOEXW> announced_; // the layout the windows know
    std::thread thread_;
};

} // namespace orvalin::devhost
