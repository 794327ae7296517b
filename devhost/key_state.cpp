// The keyboard as it is now. Wine answers GetAsyncKeyState from a copy of the keyboard
// state that each thread keeps for 50 ms after a read, unless its process sent input
// meanwhile: a key that another program pressed since reads up until then.

#include "devhost/devhost.h"

#include <thread>

namespace orvalin::devhost {

SHORT WINAPI getAsyncKeyState(int virtualKey)
{
    // A key down is never answered from the copy, and a thread's first read has none.
    const SHORT state = GetAsyncKeyState(virtualKey);
    if (state & 0x8000) {
        return state;
    }
    SHORT now = 0;
    std::thread([&] { now = GetAsyncKeyState(virtualKey); }).join();
    return now;
}

} // namespace orvalin::devhost
