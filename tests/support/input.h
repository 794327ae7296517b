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

// Every key down in order, then up in reverse: a shortcut such as Ctrl+Shift+D.
void typeChord(std::initializer_list<WORD> virtualKeys);

} // namespace orvalin::testing
