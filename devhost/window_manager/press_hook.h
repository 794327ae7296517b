#pragma once

// Every mouse input waits for the answers of the low-level mouse hooks, so the window
// manager's hook answers on a thread of its own that does nothing else, as a hook must:
// on the loop's thread every press waited for the loop's work on the display.

#include <windows.h>

#include <thread>

namespace orvalin::devhost {

class PressHook {
public:
    // `pressed` runs on the hook's thread for every button that goes down.
    explicit PressHook(void (*pressed)(POINT));
    ~PressHook();
    PressHook(const PressHook&) = delete;
    PressHook& operator=(const PressHook&) = delete;

    bool installed() const noexcept { return installed_; }

private:
    void run(HANDLE ready);

    bool installed_ = false;
    DWORD threadId_ = 0;
    std::thread thread_;
};

} // namespace orvalin::devhost
