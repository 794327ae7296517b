#include "tests/support/input.h"

#include "tests/support/wait.h"

namespace orvalin::testing {
namespace {

void sendMouse(DWORD flags, LONG dx = 0, LONG dy = 0)
{
    INPUT input{};
    input.type = INPUT_MOUSE;
    input.mi.dx = dx;
    input.mi.dy = dy;
    input.mi.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

} // namespace

bool movePointer(POINT screen)
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
              MulDiv(screen.x - left, 65535, width - 1), MulDiv(screen.y - top, 65535, height - 1));
    return waitUntil([&] {
        POINT cursor{};
        GetCursorPos(&cursor);
        return cursor.x == screen.x && cursor.y == screen.y;
    });
}

void pressLeftButton()
{
    sendMouse(MOUSEEVENTF_LEFTDOWN);
}

void releaseLeftButton()
{
    sendMouse(MOUSEEVENTF_LEFTUP);
}

void typeKey(WORD virtualKey)
{
    INPUT inputs[2]{};
    for (INPUT& input : inputs) {
        input.type = INPUT_KEYBOARD;
        input.ki.wVk = virtualKey;
    }
    inputs[1].ki.dwFlags = KEYEVENTF_KEYUP;
    SendInput(2, inputs, sizeof(INPUT));
}

} // namespace orvalin::testing
