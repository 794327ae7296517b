// Requests to the X display through one Unix program per process, Debian's Python, whose
// ctypes reaches libX11 and libXext without a build step. Wine's ntdll starts it for its
// own tools (`__wine_unix_spawnvp`) by forking the whole process, which costs about
// 60 ms per GB resident, so it is started once and fed over a loopback connection. It
// proves itself with a random token given on its command line, and ends when the
// connection closes. Wine names a window's X window in a property of its own.

// Winsock's header must come before the one <windows.h> would take in its place.
#include <winsock2.h>

#include "devhost/x_display.h"

#include <bcrypt.h>

#include <mutex>
#include <optional>
#include <sstream>
#include <string>
#include <utility>

namespace orvalin::devhost {
namespace {

using UnixSpawn = LONG(WINAPI*)(char* const argv[], int wait);

constexpr LONG_PTR clickThroughStyles = WS_EX_LAYERED | WS_EX_TRANSPARENT;
constexpr wchar_t xWindowProperty[] = L"__wine_x11_whole_window";
constexpr wchar_t pointerPassesProperty[] = L"Orvalin.PointerPassesThrough";
constexpr char python[] = "/usr/bin/python3";
constexpr DWORD answerTimeoutMs = 10'000;

// argv[1]: the port to connect to, argv[2]: the token to send first. Lines in:
// "shape W" gives window W an empty input shape (ShapeInput 2, ShapeSet 0, no
// rectangles: no pointer input at all) and answers "done"; "order W..." names the
// windows that must be stacked in this order, top first, from now on: whenever the X
// stacking has them otherwise, they are restacked below the first (XRestackWindows);
// "stack" answers the root's children, bottom first; "focus" answers the window with
// the keyboard focus (0 for none, 1 for the pointer's root); "warp X Y" puts the pointer
// there and answers "done"; "key S 1|0" presses or lets go of the key of keysym S
// (XTest) and answers "done"; a key still pressed when the connection closes is let
// go, since the display keeps it down otherwise; "off W..." names the windows that
// are kept unmapped from now on, unmaps them and answers "done"; "map W..." maps these
// and answers "done". Windows that go away are no error. The root's substructure
// events are read so that a restack or a map by anyone else is seen, and every batch of
// events read is followed by another check.
constexpr char helperScript[] =
    "import ctypes, select, socket, sys\n"
    "link = socket.create_connection(('127.0.0.1', int(sys.argv[1])))\n"
    "x = ctypes.CDLL('libX11.so.6')\n"
    "shape = ctypes.CDLL('libXext.so.6')\n"
    "test = ctypes.CDLL('libXtst.so.6')\n"
    "x.XOpenDisplay.restype = ctypes.c_void_p\n"
    "x.XDefaultRootWindow.restype = ctypes.c_ulong\n"
    "display = ctypes.c_void_p(x.XOpenDisplay(None))\n"
    "if not display: sys.exit(1)\n"
    "ignore = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p, ctypes.c_void_p)(lambda d, e: 0)\n"
    "x.XSetErrorHandler(ignore)\n"
    "root = ctypes.c_ulong(x.XDefaultRootWindow(display))\n"
    "substructureNotify = 1 << 19\n"
    "x.XSelectInput(display, root, substructureNotify)\n"
    "wanted = []\n"
    "hidden = []\n"
    "pressed = set()\n"
    "def stacking():\n"
    "    parent, children, count = ctypes.c_ulong(), ctypes.POINTER(ctypes.c_ulong)(), ctypes.c_uint()\n"
    "    if not x.XQueryTree(display, root, ctypes.byref(parent), ctypes.byref(parent),"
    " ctypes.byref(children), ctypes.byref(count)): return []\n"
    "    order = [children[i] for i in range(count.value)]\n"
    "    if children: x.XFree(children)\n"
    "    return order\n"
    "def keepOrder():\n"
    "    place = {w: i for i, w in enumerate(stacking())}\n"
    "    present = [w for w in wanted if w in place]\n"
    "    if present != sorted(present, key=lambda w: -place[w]):\n"
    "        x.XRestackWindows(display, (ctypes.c_ulong * len(present))(*present), len(present))\n"
    "def keepOff():\n"
    "    for w in hidden: x.XUnmapWindow(display, ctypes.c_ulong(w))\n"
    "def handle(words):\n"
    "    global wanted, hidden\n"
    "    if words[0] == 'shape':\n"
    "        shape.XShapeCombineRectangles(display, ctypes.c_ulong(int(words[1])), 2, 0, 0, None, 0, 0, 0)\n"
    "        x.XSync(display, 0)\n"
    "        link.sendall(b'done\\n')\n"
    "    elif words[0] == 'order':\n"
    "        wanted = [int(w) for w in words[1:]]\n"
    "    elif words[0] == 'warp':\n"
    "        x.XWarpPointer(display, 0, root, 0, 0, 0, 0, int(words[1]), int(words[2]))\n"
    "        x.XSync(display, 0)\n"
    "        link.sendall(b'done\\n')\n"
    "    elif words[0] == 'stack':\n"
    "        link.sendall(' '.join(str(w) for w in stacking()).encode() + b'\\n')\n"
    "    elif words[0] == 'key':\n"
    "        code = x.XKeysymToKeycode(display, ctypes.c_ulong(int(words[1])))\n"
    "        test.XTestFakeKeyEvent(display, code, int(words[2]), 0)\n"
    "        (pressed.add if int(words[2]) else pressed.discard)(code)\n"
    "        x.XSync(display, 0)\n"
    "        link.sendall(b'done\\n')\n"
    "    elif words[0] == 'off':\n"
    "        hidden = [int(w) for w in words[1:]]\n"
    "        keepOff()\n"
    "        x.XSync(display, 0)\n"
    "        link.sendall(b'done\\n')\n"
    "    elif words[0] == 'map':\n"
    "        for w in words[1:]: x.XMapWindow(display, ctypes.c_ulong(int(w)))\n"
    "        x.XSync(display, 0)\n"
    "        link.sendall(b'done\\n')\n"
    "    elif words[0] == 'focus':\n"
    "        focus, revert = ctypes.c_ulong(), ctypes.c_int()\n"
    "        x.XGetInputFocus(display, ctypes.byref(focus), ctypes.byref(revert))\n"
    "        link.sendall(str(focus.value).encode() + b'\\n')\n"
    "link.sendall(sys.argv[2].encode() + b'\\n')\n"
    "pending = b''\n"
    "event = ctypes.create_string_buffer(256)\n"
    "while True:\n"
    "    if wanted: keepOrder()\n"
    "    if hidden: keepOff()\n"
    "    x.XSync(display, 0)\n"
    "    if x.XPending(display):\n"
    "        while x.XPending(display): x.XNextEvent(display, event)\n"
    "        continue\n"
    "    if link not in select.select([link, x.XConnectionNumber(display)], [], [])[0]: continue\n"
    "    data = link.recv(65536)\n"
    "    if not data: break\n"
    "    *lines, pending = (pending + data).split(b'\\n')\n"
    "    for line in lines:\n"
    "        if line: handle(line.decode().split())\n"
    "for code in pressed: test.XTestFakeKeyEvent(display, code, 0, 0)\n"
    "x.XSync(display, 0)\n";

class UniqueSocket {
public:
    UniqueSocket() noexcept = default;
    explicit UniqueSocket(SOCKET socket) noexcept : socket_(socket) {}
    UniqueSocket(UniqueSocket&& other) noexcept : socket_(std::exchange(other.socket_, INVALID_SOCKET)) {}
    UniqueSocket& operator=(UniqueSocket&& other) noexcept
    {
        std::swap(socket_, other.socket_);
        return *this;
    }
    ~UniqueSocket()
    {
        if (socket_ != INVALID_SOCKET) {
            closesocket(socket_);
        }
    }

    SOCKET get() const noexcept { return socket_; }
    explicit operator bool() const noexcept { return socket_ != INVALID_SOCKET; }

private:
    SOCKET socket_ = INVALID_SOCKET;
};

UnixSpawn unixSpawn()
{
    static const auto spawn = reinterpret_cast<UnixSpawn>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "__wine_unix_spawnvp")));
    return spawn;
}

std::optional<std::string> randomToken()
{
    unsigned char bytes[16];
    if (!BCRYPT_SUCCESS(BCryptGenRandom(nullptr, bytes, sizeof(bytes), BCRYPT_USE_SYSTEM_PREFERRED_RNG))) {
        return std::nullopt;
    }
    std::string token;
    for (const unsigned char byte : bytes) {
        constexpr char digits[] = "0123456789abcdef";
        token += digits[byte >> 4];
        token += digits[byte & 15];
    }
    return token;
}

bool waitReadable(SOCKET socket)
{
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket, &readable);
    timeval timeout{answerTimeoutMs / 1000, 0};
    return select(0, &readable, nullptr, nullptr, &timeout) == 1;
}

// A listening socket on a free loopback port, and that port.
UniqueSocket listenOnLoopback(u_short& port)
{
    UniqueSocket listener(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int length = sizeof(address);
    if (!listener || bind(listener.get(), reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0
        || listen(listener.get(), 1) != 0
        || getsockname(listener.get(), reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    port = ntohs(address.sin_port);
    return listener;
}

bool spawnHelper(u_short port, const std::string& token)
{
    std::string program = python;
    std::string command = "-c";
    std::string script = helperScript;
    std::string portText = std::to_string(port);
    std::string tokenText = token;
    char* argv[] = {program.data(), command.data(), script.data(), portText.data(), tokenText.data(), nullptr};
    return unixSpawn()(argv, FALSE) == 0;
}

// The helper on its connection, or nothing where it cannot run.
class DisplayHelper {
public:
    static DisplayHelper& instance()
    {
        static DisplayHelper helper;
        return helper;
    }

    bool connected()
    {
        const std::lock_guard lock(mutex_);
        return static_cast<bool>(link_);
    }

    // Sends a line and returns at once.
    bool tell(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        return sendLine(line);
    }

    // Sends a line and waits for the helper's answer line.
    std::optional<std::string> ask(const std::string& line)
    {
        const std::lock_guard lock(mutex_);
        if (!sendLine(line)) {
            return std::nullopt;
        }
        return receiveLine();
    }

private:
    DisplayHelper()
    {
        WSADATA data;
        if (!unixSpawn() || WSAStartup(MAKEWORD(2, 2), &data) != 0) {
            return;
        }
        u_short port = 0;
        const UniqueSocket listener = listenOnLoopback(port);
        const std::optional<std::string> token = randomToken();
        if (!listener || !token || !spawnHelper(port, *token) || !waitReadable(listener.get())) {
            return;
        }
        link_ = UniqueSocket(accept(listener.get(), nullptr, nullptr));
        if (link_ && receiveLine() != token) {
            link_ = {}; // someone else took the port
        }
    }

    bool sendLine(const std::string& line)
    {
        if (!link_) {
            return false;
        }
        const std::string message = line + "\n";
        if (send(link_.get(), message.data(), static_cast<int>(message.size()), 0) != static_cast<int>(message.size())) {
            link_ = {};
            return false;
        }
        return true;
    }

    // Read in blocks: under Wine every socket call is a trip to the wineserver, and a
    // stacking of a hundred windows read byte by byte took 2.5 s.
    std::optional<std::string> receiveLine()
    {
        for (;;) {
            if (const size_t end = received_.find('\n'); end != std::string::npos) {
                std::string line = received_.substr(0, end);
                received_.erase(0, end + 1);
                return line;
            }
            char block[4096];
            const int count = waitReadable(link_.get()) ? recv(link_.get(), block, sizeof(block), 0) : 0;
            if (count <= 0) {
                link_ = {};
                received_.clear();
                return std::nullopt;
            }
            received_.append(block, static_cast<size_t>(count));
        }
    }

    std::mutex mutex_;
    UniqueSocket link_;
    std::string received_; // of the helper's answers, not yet taken
};

bool isClickThrough(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & clickThroughStyles) == clickThroughStyles;
}

// A request line that names X windows.
std::string windowList(const char* command, const std::vector<uintptr_t>& windows)
{
    std::string line = command;
    for (const uintptr_t xWindow : windows) {
        line += " " + std::to_string(xWindow);
    }
    return line;
}

} // namespace

uintptr_t xWindowOf(HWND window)
{
    return reinterpret_cast<uintptr_t>(GetPropW(window, xWindowProperty));
}

bool displayReachable()
{
    return DisplayHelper::instance().connected();
}

void letPointerThrough(HWND window)
{
    const uintptr_t xWindow = xWindowOf(window);
    if (!xWindow || !isClickThrough(window) || GetPropW(window, pointerPassesProperty)) {
        return;
    }
    if (DisplayHelper::instance().ask("shape " + std::to_string(xWindow))) {
        SetPropW(window, pointerPassesProperty, reinterpret_cast<HANDLE>(1));
    }
}

void keepStackedOnDisplay(const std::vector<uintptr_t>& topFirst)
{
    DisplayHelper::instance().tell(windowList("order", topFirst));
}

void keepOffDisplay(const std::vector<uintptr_t>& windows, const std::vector<uintptr_t>& mapAgain)
{
    DisplayHelper& helper = DisplayHelper::instance();
    if (helper.ask(windowList("off", windows))) {
        helper.ask(windowList("map", mapAgain));
    }
}

bool warpDisplayPointer(POINT screen)
{
    return DisplayHelper::instance()
        .ask("warp " + std::to_string(screen.x) + " " + std::to_string(screen.y))
        .has_value();
}

bool pressDisplayKey(unsigned long keysym, bool down)
{
    return DisplayHelper::instance()
        .ask("key " + std::to_string(keysym) + (down ? " 1" : " 0"))
        .has_value();
}

std::optional<uintptr_t> displayFocus()
{
    const std::optional<std::string> answer = DisplayHelper::instance().ask("focus");
    if (!answer) {
        return std::nullopt;
    }
    return static_cast<uintptr_t>(std::stoull(*answer));
}

std::optional<std::vector<uintptr_t>> displayStacking()
{
    const std::optional<std::string> answer = DisplayHelper::instance().ask("stack");
    if (!answer) {
        return std::nullopt;
    }
    std::vector<uintptr_t> bottomFirst;
    std::istringstream words(*answer);
    for (unsigned long long xWindow = 0; words >> xWindow;) {
        bottomFirst.push_back(static_cast<uintptr_t>(xWindow));
    }
    return bottomFirst;
}

} // namespace orvalin::devhost
