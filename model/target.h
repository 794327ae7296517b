#pragma once

// A target as the main window lists it and its worker reads it, and the worker's entry.

#include "base/handle.h"
#include "model/effects.h"

#include <windows.h>

#include <atomic>
#include <string>
#include <thread>

namespace orvalin {

// One row of the targets list. A worker holds a pointer to it from its start until
// it has been joined, so targets are never moved.
struct Target {
    HWND window = nullptr; // null for a desktop region
    RECT region{};         // virtual-screen pixels; all zero for a window
    DWORD processId = 0;
    std::wstring name;
    bool enabled = true;
    bool removed = false;
    bool failed = false;
    bool minimized = false;
    UniqueHandle stopEvent; // manual reset: the worker must stop
    UniqueHandle wakeEvent; // auto reset: the effect settings changed
    UniqueHandle displayEvent; // auto reset: the display layout changed
    std::atomic<bool> workerExited{false}; // the worker thread's last write
    // Set by the worker while it starts again after its graphics device was lost: the
    // one thing it tells its row while it runs.
    mutable std::atomic<bool> workerRestarting{false};
    bool restarting = false; // workerRestarting as the last reconcile pass read it
    std::thread worker;
    std::wstring errorText; // written by the worker before workerExited
};

using WorkerEntry = void (*)(const Target& target, HANDLE stopEvent, HANDLE wakeEvent, HANDLE displayEvent,
                             EffectSettings& sharedEffects, HWND mainWindow);

} // namespace orvalin
