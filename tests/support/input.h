#pragma once

// Real pointer and key input through the display server, as a user gives it.

#include <windows.h>

#include <functional>
#include <initializer_list>
#include <vector>

namespace orvalin::testing {

// An absolute move (relative ones are accelerated); true once the cursor is there.
bool movePointer(POINT screen);

void pressLeftButton();
void releaseLeftButton();

// A press and a release at a point of the window's client area; false when the pointer
// never got there.
bool clickClient(HWND window, POINT client);

// Down and up.
void typeKey(WORD virtualKey);

// The foreground window, holding the display's focus too: real keys and clicks go there.
bool holdsInputFocus(HWND window);

// Keys held down on the display's keyboard for its life, once one of Wine's windows has
// the display's focus: every key but the last, then the last once the system reads them
// all down; let go in reverse at its end, which returns once the system reads them up.
class HeldKeys {
public:
    explicit HeldKeys(std::initializer_list<WORD> virtualKeys);
    ~HeldKeys();
    HeldKeys(const HeldKeys&) = delete;
    HeldKeys& operator=(const HeldKeys&) = delete;

private:
    std::vector<WORD> keys_;
};

// The key down again while it is held, as a keyboard's repeat sends it.
void repeatKey(WORD virtualKey);

// A shortcut such as Ctrl+Shift+D as a user gives it: held until `done` holds (within
// the default bound), then let go; true when it held. Returns once `receiver`, the
// window that takes the shortcut, answers after the let-go, which it then has seen.
bool pressChord(std::initializer_list<WORD> virtualKeys, HWND receiver, const std::function<bool()>& done);

} // namespace orvalin::testing
