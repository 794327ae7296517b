// Requests to the X display through one Unix program per process, x_display.py run by
// Debian's Python, whose ctypes reaches libX11, libXext and libXtst without a build step.
// Wine's ntdll starts it for its own tools (`__wine_unix_spawnvp`) by forking the whole
// process, which costs about 60 ms per GB resident, so it is started once and fed over a
// loopback connection. It proves itself with a random token given on its command line,
// and ends when the connection closes. Wine names a window's X window in a property of
// its own.

// Winsock's header must come before the one <windows.h> would take in its place.
#include <winsock2.h>

#include "devhost/x_display.h"
#include "devhost/x_display_script.h"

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
    std::string script = xDisplayScript;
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
