// A window of another process for tests: a known pattern, the styles a test asks
// for, and commands that move, resize, drag, minimise, restore, hang or close it. Wine
// raises no move/size or minimise WinEvents, so the program raises them itself on
// its own thread, as Windows would.

#include "devhost/bitmap_info.h"
#include "tests/helper_window/protocol.h"

#include <shellapi.h>

#include <cwchar>
#include <string>
#include <vector>

namespace orvalin::helper {
namespace {

struct Options {
    std::wstring title = defaultTitle;
    RECT rect = defaultRect;
    DWORD style = WS_OVERLAPPEDWINDOW;
    DWORD extendedStyle = 0;
    bool owned = false;
    bool ownTitleBar = false;
    uint32_t seed = 0;
};

constexpr UINT_PTR keepRespondingTimer = 1;

uint32_t patternSeed = 0;
bool ownTitleBar = false; // the client area takes the whole window, frame and caption too
bool inMoveSizeLoop = false; // moves and resizes are then steps of one drag

Options parseOptions()
{
    Options options;
    int count = 0;
    wchar_t** arguments = CommandLineToArgvW(GetCommandLineW(), &count);
    auto number = [&](int& i) { return i + 1 < count ? std::wcstol(arguments[++i], nullptr, 10) : 0; };
    for (int i = 1; i < count; ++i) {
        const std::wstring option = arguments[i];
        if (option == L"--title" && i + 1 < count) {
            options.title = arguments[++i];
        } else if (option == L"--no-title") {
            options.title.clear();
        } else if (option == L"--rect") {
            const long x = number(i), y = number(i), width = number(i), height = number(i);
            options.rect = RECT{x, y, x + width, y + height};
        } else if (option == L"--pattern") {
            options.seed = static_cast<uint32_t>(number(i));
        } else if (option == L"--tool") {
            options.extendedStyle |= WS_EX_TOOLWINDOW;
        } else if (option == L"--app-window") {
            options.extendedStyle |= WS_EX_APPWINDOW;
        } else if (option == L"--topmost") {
            options.extendedStyle |= WS_EX_TOPMOST;
        } else if (option == L"--mirrored") {
            options.extendedStyle |= WS_EX_LAYOUTRTL;
        } else if (option == L"--popup") {
            options.style = WS_POPUP;
        } else if (option == L"--owned") {
            options.owned = true;
        } else if (option == L"--own-title-bar") {
            options.ownTitleBar = true;
        }
    }
    LocalFree(arguments);
    return options;
}

void raiseEvent(HWND window, DWORD event)
{
    NotifyWinEvent(event, window, OBJID_WINDOW, CHILDID_SELF);
}

void paintPattern(HDC dc, int width, int height)
{
    if (width <= 0 || height <= 0) {
        return;
    }
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const COLORREF colour = patternColor(x, y, patternSeed);
            pixels[static_cast<size_t>(y) * width + x] = (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
        }
    }
    const BITMAPINFO info = devhost::topDownBitmapInfo(width, height);
    // A mirrored window's DC runs right to left; the pattern is the same on screen in any window.
    const DWORD layout = SetLayout(dc, 0);
    SetDIBitsToDevice(dc, 0, 0, width, height, 0, 0, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    SetLayout(dc, layout);
}

void paintClient(HWND window, HDC dc)
{
    RECT client{};
    GetClientRect(window, &client);
    paintPattern(dc, client.right, client.bottom);
}

// The move/size loop as Windows reports it, around a programmatic change.
void moveOrResize(HWND window, int x, int y, int width, int height, UINT flags)
{
    if (!inMoveSizeLoop) {
        raiseEvent(window, EVENT_SYSTEM_MOVESIZESTART);
    }
    SetWindowPos(window, nullptr, x, y, width, height, flags | SWP_NOZORDER | SWP_NOACTIVATE);
    if (!inMoveSizeLoop) {
        raiseEvent(window, EVENT_SYSTEM_MOVESIZEEND);
    }
}

void setMoveSizeLoop(HWND window, bool enter)
{
    if (enter != inMoveSizeLoop) {
        inMoveSizeLoop = enter;
        raiseEvent(window, enter ? EVENT_SYSTEM_MOVESIZESTART : EVENT_SYSTEM_MOVESIZEEND);
    }
}

// A dialog of the window's own, as a program opens one from its menu; a click in it
// closes it, and the system then activates its owner.
void openDialog(HWND owner, int x, int y)
{
    CreateWindowExW(WS_EX_DLGMODALFRAME, dialogClassName, L"Helper dialog", WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_VISIBLE,
                    x, y, dialogSize.cx, dialogSize.cy, owner, nullptr, GetModuleHandleW(nullptr), nullptr);
}

LRESULT CALLBACK dialogProcedure(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_LBUTTONUP) {
        DestroyWindow(dialog);
        return 0;
    }
    return DefWindowProcW(dialog, message, wParam, lParam);
}

void sendKey(WORD virtualKey, bool down)
{
    INPUT input{};
    input.type = INPUT_KEYBOARD;
    input.ki.wVk = virtualKey;
    input.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    SendInput(1, &input, sizeof(input));
}

LRESULT onCommand(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    switch (message) {
    case MoveCommand:
        moveOrResize(window, static_cast<int>(wParam), static_cast<int>(lParam), 0, 0, SWP_NOSIZE);
        break;
    case ResizeCommand:
        moveOrResize(window, 0, 0, static_cast<int>(wParam), static_cast<int>(lParam), SWP_NOMOVE);
        break;
    case MinimizeCommand:
        ShowWindow(window, SW_MINIMIZE);
        break;
    case RestoreCommand:
        ShowWindow(window, SW_RESTORE);
        break;
    case MaximizeCommand:
        ShowWindow(window, SW_MAXIMIZE);
        break;
    case CloseCommand:
        DestroyWindow(window);
        break;
    case HangCommand:
        ReplyMessage(0);
        Sleep(static_cast<DWORD>(wParam));
        break;
    case RepaintCommand:
        patternSeed = static_cast<uint32_t>(wParam);
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        break;
    case MoveSizeLoopCommand:
        setMoveSizeLoop(window, wParam != 0);
        break;
    case DialogCommand:
        openDialog(window, static_cast<int>(wParam), static_cast<int>(lParam));
        break;
    case KeyCommand:
        sendKey(static_cast<WORD>(wParam), lParam != 0);
        break;
    }
    return 0;
}

LRESULT CALLBACK windowProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    static bool minimized = false;
    if (message >= MoveCommand && message <= KeyCommand) {
        return onCommand(window, message, wParam, lParam);
    }
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT paint;
        const HDC dc = BeginPaint(window, &paint);
        paintClient(window, dc);
        EndPaint(window, &paint);
        return 0;
    }
    case WM_PRINTCLIENT:
        paintClient(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    case WM_NCCALCSIZE:
        // As a program that draws its own title bar: the captioned window keeps its style.
        if (ownTitleBar) {
            return 0;
        }
        return DefWindowProcW(window, message, wParam, lParam);
    case WM_ENTERSIZEMOVE:
        raiseEvent(window, EVENT_SYSTEM_MOVESIZESTART);
        return 0;
    case WM_EXITSIZEMOVE:
        raiseEvent(window, EVENT_SYSTEM_MOVESIZEEND);
        return 0;
    case WM_SIZE:
        if (wParam == SIZE_MINIMIZED && !minimized) {
            minimized = true;
            raiseEvent(window, EVENT_SYSTEM_MINIMIZESTART);
        } else if (wParam != SIZE_MINIMIZED && minimized) {
            minimized = false;
            raiseEvent(window, EVENT_SYSTEM_MINIMIZEEND);
        }
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        return DefWindowProcW(window, message, wParam, lParam);
    }
}

HWND createOwner(HINSTANCE instance)
{
    return CreateWindowExW(0, className, L"", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, instance, nullptr);
}

} // namespace
} // namespace orvalin::helper

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    using namespace orvalin::helper;
    const Options options = parseOptions();
    patternSeed = options.seed;
    ownTitleBar = options.ownTitleBar;

    WNDCLASSW windowClass{};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = windowProcedure;
    windowClass.hInstance = instance;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = className;
    WNDCLASSW dialogClass{};
    dialogClass.lpfnWndProc = dialogProcedure;
    dialogClass.hInstance = instance;
    dialogClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    dialogClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
    dialogClass.lpszClassName = dialogClassName;
    if (!RegisterClassW(&windowClass) || !RegisterClassW(&dialogClass)) {
        return 1;
    }
    const HWND owner = options.owned ? createOwner(instance) : nullptr;
    const RECT& r = options.rect;
    const HWND window = CreateWindowExW(options.extendedStyle, className, options.title.c_str(), options.style,
                                        r.left, r.top, r.right - r.left, r.bottom - r.top, owner, nullptr,
                                        instance, nullptr);
    if (!window) {
        return 1;
    }
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    // Wine counts a thread as hung once it has asked for no message for 5 s and is busy
    // for a moment (with the display's expose events after a full-screen window closes,
    // say); Windows counts a thread waiting for input as responding. A tick every second
    // keeps an idle helper counted as responding, as it would be on Windows.
    SetTimer(window, keepRespondingTimer, 1000, nullptr);

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    if (owner) {
        DestroyWindow(owner);
    }
    return 0;
}
