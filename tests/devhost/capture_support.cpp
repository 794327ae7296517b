#include "tests/devhost/capture_support.h"

#include "devhost/capture_clock.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/virtual_desktops.h"
#include "tests/helper_window/protocol.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <atomic>
#include <memory>
#include <vector>

namespace orvalin::testing {

StandInsInstalled::StandInsInstalled()
{
    platform::install(devhost::standInTable());
}

StandInsInstalled::~StandInsInstalled()
{
    devhost::clearFaults();
    devhost::resetVirtualDesktops();
    platform::install(platform::systemTable());
}

void waitForVerticalBlanks(int count)
{
    const auto left = std::make_shared<std::atomic<int>>(count);
    devhost::runAtEveryVerticalBlank([left](int64_t) { return --*left > 0; });
    waitUntil([&] { return left->load() <= 0; });
}

POINT clientOffset(HWND window)
{
    const RECT bounds = windowRect(window);
    const RECT client = clientOnScreen(window);
    return {client.left - bounds.left, client.top - bounds.top};
}

namespace {

bool showsPattern(HWND window, uint32_t seed)
{
    RECT client{};
    GetClientRect(window, &client);
    const HDC dc = GetDC(window);
    const bool painted = GetPixel(dc, 0, 0) == helper::patternColor(0, 0, seed)
        && GetPixel(dc, client.right - 1, client.bottom - 1)
            == helper::patternColor(client.right - 1, client.bottom - 1, seed);
    ReleaseDC(window, dc);
    return painted;
}

// The whole window, frame included, as its window DC has it.
std::vector<uint32_t> windowPixels(HWND window)
{
    RECT bounds{};
    GetWindowRect(window, &bounds);
    const int width = bounds.right - bounds.left;
    const int height = bounds.bottom - bounds.top;
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height);
    BITMAPINFO info{};
    info.bmiHeader = {sizeof(info.bmiHeader), width, -height, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    const HDC source = GetWindowDC(window);
    const HDC memory = CreateCompatibleDC(source);
    const HBITMAP bitmap = CreateCompatibleBitmap(source, width, height);
    const HGDIOBJ previous = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, width, height, source, 0, 0, SRCCOPY);
    SelectObject(memory, previous);
    GetDIBits(memory, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(window, source);
    return pixels;
}

} // namespace

// The frame is drawn apart from the client, so the whole window must also have stayed
// the same for a few vertical blanks.
bool waitUntilPainted(HWND window, uint32_t seed)
{
    constexpr int stableBlanks = 3;
    std::vector<uint32_t> last;
    int unchanged = 0;
    return waitUntil([&] {
        waitForVerticalBlanks(1);
        std::vector<uint32_t> now = windowPixels(window);
        unchanged = now == last ? unchanged + 1 : 0;
        last = std::move(now);
        return unchanged >= stableBlanks && showsPattern(window, seed);
    });
}

} // namespace orvalin::testing
