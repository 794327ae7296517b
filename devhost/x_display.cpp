// Requests to the X display through a Unix program: Wine's ntdll runs one for its own tools
// (`__wine_unix_spawnvp`), and Python's ctypes reaches libX11 and libXext without a build
// step. Wine names a window's X window in a property of its own.

#include "devhost/x_display.h"

#include <string>
#include <vector>

namespace orvalin::devhost {
namespace {

using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);

constexpr LONG_PTR clickThroughStyles = WS_EX_LAYERED | WS_EX_TRANSPARENT;
constexpr wchar_t xWindowProperty[] = L"__wine_x11_whole_window";
constexpr wchar_t pointerPassesProperty[] = L"Orvalin.PointerPassesThrough";
constexpr char python[] = "/usr/bin/python3";
constexpr char keepAboveSeconds[] = "2";

constexpr char openDisplay[] = "import ctypes, select, sys, time\n"
                               "x = ctypes.CDLL('libX11.so.6')\n"
                               "x.XOpenDisplay.restype = ctypes.c_void_p\n"
                               "display = ctypes.c_void_p(x.XOpenDisplay(None))\n"
                               "if not display: sys.exit(1)\n";

// argv[1]: the X window. ShapeInput 2, ShapeSet 0, no rectangles: no pointer input at all.
constexpr char emptyInputShape[] = "shape = ctypes.CDLL('libXext.so.6')\n"
                                   "shape.XShapeCombineRectangles(display, ctypes.c_ulong(int(sys.argv[1])), 2, 0, 0,"
                                   " None, 0, 0, 0)\n"
                                   "sys.exit(x.XSync(display, 0) != 1)\n";

// argv[1] above argv[2] for argv[3] seconds: whenever the stacking has argv[2] above, argv[1]
// goes directly above it (CWSibling | CWStackMode, Above). Windows that go away are no error.
constexpr char keepAbove[] =
    "ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)\n"
    "x.XSetErrorHandler(ignore)\n"
    "top, below = (ctypes.c_ulong(int(a)) for a in sys.argv[1:3])\n"
    "deadline = time.monotonic() + float(sys.argv[3])\n"
    "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
    "root = ctypes.c_ulong(x.XDefaultRootWindow(display))\n"
    "x.XSelectInput(display, below, 1 << 17)\n"
    "class Changes(ctypes.Structure):\n"
    "    _fields_ = [(n, ctypes.c_int) for n in ('x', 'y', 'width', 'height', 'border')]"
    " + [('sibling', ctypes.c_ulong), ('stack_mode', ctypes.c_int)]\n"
    "def belowIsAbove():\n"
    "    parent, children, count = ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()\n"
    "    if not x.XQueryTree(display, root, ctypes.byref(parent), ctypes.byref(parent),"
    " ctypes.byref(children), ctypes.byref(count)): return False\n"
    "    order = [children[i] for i in range(count.value)]\n"
    "    x.XFree(children)\n"
    "    return top.value in order and below.value in order"
    " and order.index(below.value) > order.index(top.value)\n"
    "event = ctypes.create_string_buffer(256)\n"
    "while True:\n"
    "    if belowIsAbove():\n"
    "        x.XConfigureWindow(display, top, 0x60, ctypes.byref(Changes(sibling=below.value, stack_mode=0)))\n"
    "    x.XSync(display, 0)\n"
    "    while x.XPending(display): x.XNextEvent(display, event)\n"
    "    left = deadline - time.monotonic()\n"
    "    if left <= 0: break\n"
    "    select.select([x.XConnectionNumber(display)], [], [], left)\n";

UnixSpawn unixSpawn()
{
    static const auto spawn = reinterpret_cast<UnixSpawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    return spawn;
}

uintptr_t xWindowOf(HWND window)
{
    return reinterpret_cast<uintptr_t>(GetPropW(window, xWindowProperty));
}

// Python with `openDisplay` followed by `code`, and the arguments; true if it ran and
// exited with 0 (always, when not waited for).
bool runOnDisplay(const char* code, std::vector<std::string> arguments, bool wait)
{
    if (!unixSpawn()) {
        return false;
    }
    std::string program = python;
    std::string command = "-c";
    std::string script = std::string(openDisplay) + code;
    std::vector<char*> argv{program.data(), command.data(), script.data()};
    for (std::string& argument : arguments) {
        argv.push_back(argument.data());
    }
    argv.push_back(nullptr);
    return unixSpawn()(argv.data(), wait ? TRUE : FALSE) == 0;
}

bool isClickThrough(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & clickThroughStyles) == clickThroughStyles;
}

} // namespace

void letPointerThrough(HWND window)
{
    const uintptr_t xWindow = xWindowOf(window);
    if (!xWindow || !isClickThrough(window) || GetPropW(window, pointerPassesProperty)) {
        return;
    }
    if (runOnDisplay(emptyInputShape, {std::to_string(xWindow)}, true)) {
        SetPropW(window, pointerPassesProperty, reinterpret_cast<HANDLE>(1));
    }
}

void keepAboveOnDisplay(HWND window, HWND below)
{
    const uintptr_t top = xWindowOf(window);
    const uintptr_t under = xWindowOf(below);
    if (top && under) {
        runOnDisplay(keepAbove, {std::to_string(top), std::to_string(under), keepAboveSeconds}, false);
    }
}

} // namespace orvalin::devhost
