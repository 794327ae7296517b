// An empty X input shape, set through a Unix program: Wine's ntdll runs one for its own
// tools (`__wine_unix_spawnvp`), and Python's ctypes reaches libXext without a build step.

#include "devhost/click_through.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace orvalin::devhost {
namespace {

using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);

constexpr LONG_PTR clickThroughStyles = WS_EX_LAYERED | WS_EX_TRANSPARENT;
constexpr wchar_t xWindowProperty[] = L"__wine_x11_whole_window";
constexpr wchar_t doneProperty[] = L"Orvalin.PointerPassesThrough";

// argv[1]: the X window. ShapeInput 2, ShapeSet 0, no rectangles: no pointer input at all.
constexpr char emptyInputShape[] = "import ctypes, sys\n"
                                   "x = ctypes.CDLL('libX11.so.6')\n"
                                   "shape = ctypes.CDLL('libXext.so.6')\n"
                                   "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                                   "display = ctypes.c_void_p(x.XOpenDisplay(None))\n"
                                   "if not display: sys.exit(1)\n"
                                   "shape.XShapeCombineRectangles(display, ctypes.c_ulong(int(sys.argv[1])), 2, 0, 0,"
                                   " None, 0, 0, 0)\n"
                                   "sys.exit(x.XSync(display, 0) != 1)\n";

UnixSpawn unixSpawn()
{
    static const auto spawn = reinterpret_cast<UnixSpawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    return spawn;
}

bool isClickThrough(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & clickThroughStyles) == clickThroughStyles;
}

} // namespace

void letPointerThrough(HWND window)
{
    const auto xWindow = reinterpret_cast<uintptr_t>(GetPropW(window, xWindowProperty));
    if (!xWindow || !unixSpawn() || !isClickThrough(window) || GetPropW(window, doneProperty)) {
        return;
    }
    char python[] = "/usr/bin/python3";
    char command[] = "-c";
    char code[sizeof(emptyInputShape)];
    std::copy(std::begin(emptyInputShape), std::end(emptyInputShape), code);
    std::string id = std::to_string(xWindow);
    char* const argv[] = {python, command, code, id.data(), nullptr};
    if (unixSpawn()(argv, TRUE) == 0) {
        SetPropW(window, doneProperty, reinterpret_cast<HANDLE>(1));
    }
}

} // namespace orvalin::devhost
