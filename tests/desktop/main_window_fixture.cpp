#include "tests/desktop/main_window_fixture.h"

#include "devhost/bands.h"
#include "tests/support/display_stacking.h"
#include "tests/support/wait.h"

namespace orvalin::testing {
namespace {

constexpr POINT windowPosition{120, 80};
constexpr POINT pointerAway{2600, 900}; // on the second monitor, away from the window

void registerMainWindowClass()
{
    static const bool registered = [] {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof(windowClass);
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = mainWindowProcedure;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        windowClass.lpszClassName = mainWindowClassName;
        return RegisterClassExW(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
}

LPARAM position(int x, int y)
{
    return MAKELPARAM(x, y);
}

} // namespace

MainWindowFixture::MainWindowFixture(WorkerEntry entry)
    : state(std::make_unique<DesktopState>(GetModuleHandleW(nullptr), entry))
{
}

MainWindowFixture::~MainWindowFixture()
{
    // Destroyed before the state it points to.
    if (IsWindow(window)) {
        DestroyWindow(window);
    }
}

void MainWindowFixture::SetUp()
{
    registerMainWindowClass();
    SetCursorPos(pointerAway.x, pointerAway.y); // the real pointer must not hover the window
    RECT frame{0, 0, defaultClient.cx, defaultClient.cy};
    AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, GetDpiForSystem());
    window = CreateWindowExW(0, mainWindowClassName, mainWindowTitle, WS_OVERLAPPEDWINDOW, windowPosition.x,
                             windowPosition.y, frame.right - frame.left, frame.bottom - frame.top, nullptr, nullptr,
                             GetModuleHandleW(nullptr), state.get());
    ASSERT_NE(window, nullptr);
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
}

Image MainWindowFixture::draw() const
{
    UpdateWindow(window);
    return captureClient(window);
}

LRESULT MainWindowFixture::send(UINT message, WPARAM wParam, LPARAM lParam) const
{
    return SendMessageW(window, message, wParam, lParam);
}

void MainWindowFixture::click(int x, int y) const
{
    press(x, y);
    release(x, y);
}

void MainWindowFixture::press(int x, int y) const
{
    send(WM_MOUSEMOVE, 0, position(x, y));
    send(WM_LBUTTONDOWN, MK_LBUTTON, position(x, y));
}

void MainWindowFixture::release(int x, int y) const
{
    send(WM_MOUSEMOVE, MK_LBUTTON, position(x, y));
    send(WM_LBUTTONUP, 0, position(x, y));
}

void MainWindowFixture::moveTo(int x, int y) const
{
    send(WM_MOUSEMOVE, 0, position(x, y));
}

void MainWindowFixture::key(WPARAM virtualKey) const
{
    send(WM_KEYDOWN, virtualKey, 1);
}

void MainWindowFixture::focus() const
{
    // Asked again while it is not there: a window of another process that has just started
    // can still take the foreground after the first request. The window manager raises
    // the new foreground window, and the display shows it, a moment later.
    ASSERT_TRUE(waitUntil([&] {
        if (GetFocus() != window) {
            SetForegroundWindow(window);
            SetFocus(window);
        }
        return GetFocus() == window && devhost::isTopOfItsBand(window) && displayStackingDifference().empty();
    }));
}

Target& MainWindowFixture::addRegionTarget(const wchar_t* name, RECT region)
{
    auto target = std::make_unique<Target>();
    target->name = name;
    target->region = region;
    state->targets.push_back(std::move(target));
    return *state->targets.back();
}

} // namespace orvalin::testing
