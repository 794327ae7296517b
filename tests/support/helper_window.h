#pragma once

// A window of another process (the helper window program) and its commands.

#include "tests/helper_window/protocol.h"
#include "tests/support/process.h"

#include <initializer_list>
#include <optional>
#include <string>

namespace orvalin::testing {

struct HelperWindowOptions {
    const wchar_t* title = nullptr; // null: the default title; empty: no title
    std::optional<RECT> rect = std::nullopt; // outer rectangle
    uint32_t patternSeed = 0;
    bool tool = false;
    bool owned = false;
    bool appWindow = false;
    bool topmost = false;
    bool popup = false; // WS_POPUP instead of an overlapped window with a title bar
    bool mirrored = false; // right-to-left layout (WS_EX_LAYOUTRTL); the pattern still runs left to right
    bool ownTitleBar = false; // captioned, its client area the whole window: a program that draws its title bar
};

class HelperWindow {
public:
    explicit HelperWindow(const HelperWindowOptions& options = {});

    HWND window() const noexcept { return window_; }
    DWORD processId() const noexcept { return process_.id(); }
    const ChildProcess& process() const noexcept { return process_; }

    void move(int x, int y) const;
    void resize(int width, int height) const;
    // Moves and resizes between these are one drag of the user's.
    void beginDrag() const;
    void endDrag() const;
    void minimize() const;
    void restore() const;
    void maximize() const;
    void retitle(const std::wstring& title) const;
    void repaint(uint32_t patternSeed) const;
    // Opens a dialog of the window's own with its top-left corner there; a click in the
    // dialog closes it. Returns the dialog once it is the foreground window.
    HWND openDialog(POINT at) const;
    // The key pressed or let go by the helper's program, as its own input.
    void sendKey(WORD virtualKey, bool down) const;
    // Answered at once; the window then stops responding for this long.
    void hang(DWORD milliseconds) const;
    // Destroys the window and waits for the program to end.
    void close() const;

private:
    void send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;

    ChildProcess process_;
    HWND window_ = nullptr;
};

// The window's pattern (seed 0) on screen at these client points, each channel divided
// by `divisor` (2: the default dimming of 50), within a step of rounding.
bool showsPatternOnScreen(HWND window, std::initializer_list<POINT> points, uint32_t divisor);

} // namespace orvalin::testing
