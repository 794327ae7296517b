#pragma once

// On Windows a window that is clicked or becomes the foreground window goes to the top
// of its band in the z-order; Wine activates it and leaves its z-order as it was.

#include <windows.h>

#include <mutex>
#include <optional>

namespace orvalin::devhost {

class Activation {
public:
    // A button went down at this screen point; called on the press hook's thread.
    void pressed(POINT at);

    // Raises the window pressed since the last call, and a new foreground window.
    void raiseActivated();

private:
    std::optional<POINT> takePress();

    std::mutex pressMutex_;
    std::optional<POINT> press_;
    HWND foreground_ = nullptr;
};

} // namespace orvalin::devhost
