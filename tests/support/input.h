#pragma once

// Real pointer and key input through the display server, as a user gives it.

#include <windows.h>

namespace orvalin::testing {

// An absolute move (relative ones are accelerated); true once the cursor is there.
bool movePointer(POINT screen);

void pressLeftButton();
void releaseLeftButton();

// Down and up.
void typeKey(WORD virtualKey);

} // namespace orvalin::testing
