#include "tests/support/input.h"

#include "tests/support/wait.h"

#include <vector>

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
    // Normalised coordinates are scaled back by size / 65536 and cut: round up, so that
    // every pixel is reached exactly.
    auto normalised = [](LONG offset, LONG size) { return static_cast<LONG>((offset * 65536LL + size - 1) / size); };
    auto arrived = [&] {
        POINT cursor{};
        GetCursorPos(&cursor);
        return cursor.x == screen.x && cursor.y == screen.y;
    };
    // A move can be overtaken by an older pointer event from the display server; it is
    // sent again until the cursor is there.
    const ULONGLONG deadline = GetTickCount64() + defaultWaitMs;
    do {
        sendMouse(MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
                  normalised(screen.x - left, width), normalised(screen.y - top, height));
        if (waitUntil(arrived, 1000)) {
            return true;
        }
    } while (GetTickCount64() < deadline);
    return false;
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
    typeChord({virtualKey});
}

void typeChord(std::initializer_list<WORD> virtualKeys)
{
    const size_t count = virtualKeys.size();
    std::vector<INPUT> inputs(count * 2);
    size_t i = 0;
    for (const WORD key : virtualKeys) {
        INPUT& press = inputs[i];
        INPUT& release = inputs[2 * count - 1 - i];
        press.type = release.type = INPUT_KEYBOARD;
        press.ki.wVk = release.ki.wVk = key;
        release.ki.dwFlags = KEYEVENTF_KEYUP;
        ++i;
    }
    SendInput(static_cast<UINT>(inputs.size()), inputs.data(), sizeof(INPUT));
}

} // namespace orvalin::testing
