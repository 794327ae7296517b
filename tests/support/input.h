#pragma once

// Real pointer and key input through the display server, as a user gives it.

#include <windows.h>

#include <initializer_list>

namespace orvalin::testing {

// An absolute move (relative ones are accelerated); true once the cursor is there.
bool movePointer(POINT screen);

void pressLeftButton();
void releaseLeftButton();

// Down and up.
void typeKey(WORD virtualKey);

// A shortcut such as Ctrl+Shift+D: every key but the last held down, the last typed
// once the system reads them all down, then the held keys let go in reverse.
void typeChord(std::initializer_list<WORD> virtualKeys);

} // namespace orvalin::testing
