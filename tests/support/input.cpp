#include "tests/support/input.h"

#include "devhost/x_display.h"
#include "tests/support/display_stacking.h"
#include "tests/support/wait.h"

#include <optional>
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

void sendKey(WORD virtualKey, DWORD flags)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = flags;
    SendInput(1, &input, sizeof(input));
}

// Where movePointer last sent the pointer.
std::optional<POINT> pointerTarget;

// An absolute move there, with the other flags. Normalised coordinates are scaled back by
// size / 65536 and cut: round up, so that every pixel is reached exactly.
void sendMouseAt(POINT screen, DWORD flags)
{
    const int left = GetSystemMetrics(SM_XVIRTUALSCREEN);
    const int top = GetSystemMetrics(SM_YVIRTUALSCREEN);
    const int width = GetSystemMetrics(SM_CXVIRTUALSCREEN);
    const int height = GetSystemMetrics(SM_CYVIRTUALSCREEN);
    auto normalised = [](LONG offset, LONG size) { return static_cast<LONG>((offset * 65536LL + size - 1) / size); };
    sendMouse(flags | MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE | MOUSEEVENTF_VIRTUALDESK,
              normalised(screen.x - left, width), normalised(screen.y - top, height));
}

// The button goes with the place the pointer was sent to: a busy thread can handle a
// display event from an older place after the move arrived, and Wine's cursor then
// goes back there, under a press that carries no place of its own.
void sendButton(DWORD flags)
{
    if (pointerTarget) {
        sendMouseAt(*pointerTarget, flags);
    } else {
        sendMouse(flags);
    }
}

} // namespace

bool movePointer(POINT screen)
{
    auto arrived = [&] {
        POINT cursor{};
        GetCursorPos(&cursor);
        return cursor.x == screen.x && cursor.y == screen.y;
    };
    pointerTarget = screen;
    // A move can be overtaken by an older pointer event from the display server; it is
    // sent again until the cursor is there.
    // The display's pointer goes there too, so that no event of the display brings
    // Wine's cursor back to where it was. Each of its events moves the window it reaches
    // to the top of Wine's z-order there, so it moves once the display shows that order.
    waitUntil([] { return displayStackingDifference().empty(); }, 5000);
    devhost::warpDisplayPointer(screen);
    const ULONGLONG deadline = GetTickCount64() + defaultWaitMs;
    do {
        sendMouseAt(screen, 0);
        if (waitUntil(arrived, 1000)) {
            return true;
        }
    } while (GetTickCount64() < deadline);
    return false;
}

void pressLeftButton()
{
    sendButton(MOUSEEVENTF_LEFTDOWN);
}

void releaseLeftButton()
{
    sendButton(MOUSEEVENTF_LEFTUP);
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

void typeChord(std::initializer_list<WORD> virtualKeys)
{
    const std::vector<WORD> keys(virtualKeys);
    const std::vector<WORD> held(keys.begin(), keys.end() - 1);
    // The held keys are pressed again if the system lets go of one before the last key
    // goes down (it syncs its modifiers with the display server's on a focus change).
    const bool allHeld = waitUntil([&] {
        bool all = true;
        for (const WORD key : held) {
            if (!(GetAsyncKeyState(key) & 0x8000)) {
                sendKey(key, 0);
                all = false;
            }
        }
        return all;
    });
    if (allHeld) {
        sendKey(keys.back(), 0);
        sendKey(keys.back(), KEYEVENTF_KEYUP);
    }
    for (auto key = held.rbegin(); key != held.rend(); ++key) {
        sendKey(*key, KEYEVENTF_KEYUP);
    }
}

} // namespace orvalin::testing
