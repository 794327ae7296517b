#pragma once

// Messages in a thread's queue that another program put there: any program on the
// desktop can post to the program's windows. Both message loops, the main window's and
// each capture worker's, drop them.

#include <windows.h>

namespace orvalin {

// A posted message that the system only ever sends (a window's creation and destruction,
// and the messages whose lParam points at something the program reads), or a quit aimed
// at a window: the program's own quit is a thread message.
bool isForgedMessage(const MSG& message);

} // namespace orvalin
