#include "tests/support/input.h"

#include "devhost/x_display.h"
#include "tests/support/display_stacking.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <stdexcept>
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

bool isDown(WORD virtualKey)
{
    return (GetAsyncKeyState(virtualKey) & 0x8000) != 0;
}

// The display's keysym for a key of a shortcut.
unsigned long keysymOf(WORD virtualKey)
{
    switch (virtualKey) {
    case VK_LWIN:
        return 0xFFEB; // Super_L
    case VK_CONTROL:
        return 0xFFE3; // Control_L
    case VK_SHIFT:
        return 0xFFE1; // Shift_L
    case VK_MENU:
        return 0xFFE9; // Alt_L
    default:
        if (virtualKey >= 'A' && virtualKey <= 'Z') {
            return virtualKey - 'A' + 'a';
        }
        throw std::invalid_argument("no keysym for this key");
    }
}

// Keys reach the program whose window has the display's focus (a shortcut, whichever it
// is); Wine moves that focus after its own activation, and not always with it.
bool displayFocusOnAWindow()
{
    const std::optional<uintptr_t> focus = devhost::displayFocus();
    if (!focus) {
        return false;
    }
    struct Search {
        uintptr_t focus;
        bool found;
    } search{*focus, false};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            search.found = IsWindowVisible(window) && devhost::xWindowOf(window) == search.focus;
            return !search.found;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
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

bool clickClient(HWND window, POINT client)
{
    ClientToScreen(window, &client);
    if (!movePointer(client)) {
        return false;
    }
    pressLeftButton();
    releaseLeftButton();
    return true;
}

bool holdsInputFocus(HWND window)
{
    return GetForegroundWindow() == window && devhost::displayFocus() == devhost::xWindowOf(window);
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

HeldKeys::HeldKeys(std::initializer_list<WORD> virtualKeys) : keys_(virtualKeys)
{
    if (!waitUntil(displayFocusOnAWindow)) {
        return;
    }
    for (auto key = keys_.begin(); key != keys_.end() - 1; ++key) {
        devhost::pressDisplayKey(keysymOf(*key), true);
    }
    if (waitUntil([&] { return std::all_of(keys_.begin(), keys_.end() - 1, isDown); })) {
        devhost::pressDisplayKey(keysymOf(keys_.back()), true);
    }
}

HeldKeys::~HeldKeys()
{
    for (auto key = keys_.rbegin(); key != keys_.rend(); ++key) {
        devhost::pressDisplayKey(keysymOf(*key), false);
    }
    waitUntil([&] { return std::none_of(keys_.begin(), keys_.end(), isDown); });
}

void repeatKey(WORD virtualKey)
{
    sendKey(virtualKey, 0);
}

bool pressChord(std::initializer_list<WORD> virtualKeys, HWND receiver, const std::function<bool()>& done)
{
    bool held = false;
    {
        const HeldKeys keys(virtualKeys);
        held = waitUntil(done);
    }
    DWORD_PTR result = 0;
    SendMessageTimeoutW(receiver, WM_NULL, 0, 0, SMTO_NORMAL, defaultWaitMs, &result);
    return held;
}

} // namespace orvalin::testing
