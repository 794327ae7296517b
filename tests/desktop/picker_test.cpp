// The picker in both modes, driven with real pointer and key input on the display.

#include "base/errors.h"
#include "desktop/commands.h"
#include "desktop/pickers.h"
#include "devhost/faults.h"
#include "platform/platform.h"
#include "tests/desktop/picker_fixture.h"
#include "tests/support/helper_window.h"
#include "tests/support/input.h"
#include "tests/support/wait.h"
#include "tests/support/window_image.h"

#include <cstdlib>
#include <functional>
#include <optional>
#include <vector>

namespace orvalin::testing {
namespace {

using Pickers = PickerFixture;

constexpr POINT startPickerButton{375, 250};     // Add window page, client pixels
constexpr uint32_t white = 0xFFFFFF;
constexpr uint32_t black = 0x000000;

// A window of this process with a title bar.
class OwnWindow {
public:
    explicit OwnWindow(const RECT& r)
    {
        static const bool registered = [] {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = GetModuleHandleW(nullptr);
            windowClass.lpszClassName = L"OrvalinTestOwnWindow";
            return RegisterClassW(&windowClass) != 0;
        }();
        EXPECT_TRUE(registered);
        handle_ = CreateWindowExW(0, L"OrvalinTestOwnWindow", L"Own window", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                  r.left, r.top, r.right - r.left, r.bottom - r.top, nullptr, nullptr,
                                  GetModuleHandleW(nullptr), nullptr);
    }
    ~OwnWindow() { DestroyWindow(handle_); }
    OwnWindow(const OwnWindow&) = delete;
    OwnWindow& operator=(const OwnWindow&) = delete;
    HWND handle() const noexcept { return handle_; }

private:
    HWND handle_ = nullptr;
};

LRESULT hitTestAt(HWND window, POINT point)
{
    DWORD_PTR hit = HTNOWHERE;
    SendMessageTimeoutW(window, WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y), SMTO_BLOCK, defaultWaitMs, &hit);
    return static_cast<LRESULT>(hit);
}

// Screen points of a window: the middle of its title bar, and a point of its client area.
POINT captionPoint(HWND window)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT client{0, 0};
    ClientToScreen(window, &client);
    return {(frame.left + frame.right) / 2, (frame.top + client.y) / 2};
}

POINT clientPoint(HWND window, int y)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT point{0, y};
    ClientToScreen(window, &point);
    point.x = (frame.left + frame.right) / 2;
    return point;
}

// The rightmost point of the title bar row where the window's own hit test gives `code`.
POINT captionButton(HWND window, LRESULT code)
{
    RECT frame{};
    GetWindowRect(window, &frame);
    POINT point = captionPoint(window);
    for (point.x = frame.right - 1; point.x > frame.left; --point.x) {
        if (hitTestAt(window, point) == code) {
            return point;
        }
    }
    ADD_FAILURE() << "no caption button with hit code " << code;
    return point;
}

// Press and release, each seen by the picker before the next step.
void dragWithPointer(const DesktopState& state, POINT from, POINT to)
{
    ASSERT_TRUE(movePointer(from));
    pressLeftButton();
    ASSERT_TRUE(waitUntil([&] { return state.picker.dragging; }));
    ASSERT_TRUE(movePointer(to));
    releaseLeftButton();
}

bool buttonIsUp()
{
    return waitUntil([] { return (GetAsyncKeyState(VK_LBUTTON) & 0x8000) == 0; });
}

TEST_F(Pickers, CoversTheVirtualScreenExcludedFromCaptureWithTheFocus)
{
    struct Case {
        bool picksWindow;
        const wchar_t* title;
        BYTE alpha;
        const wchar_t* status;
    };
    const Case cases[] = {
        {true, L"Click a title bar or press Esc", 1, L"Click an application title bar. Press Esc to cancel."},
        {false, L"Drag a region or press Esc", 120, L"Drag a rectangle on one monitor. Press Esc to cancel."},
    };
    const RECT virtualScreen{GetSystemMetrics(SM_XVIRTUALSCREEN), GetSystemMetrics(SM_YVIRTUALSCREEN),
                             GetSystemMetrics(SM_XVIRTUALSCREEN) + GetSystemMetrics(SM_CXVIRTUALSCREEN),
                             GetSystemMetrics(SM_YVIRTUALSCREEN) + GetSystemMetrics(SM_CYVIRTUALSCREEN)};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.picksWindow ? "title bar" : "region");
        startPicker(*state, c.picksWindow);
        const HWND window = state->picker.window;
        ASSERT_NE(window, nullptr);
        RECT bounds{};
        GetWindowRect(window, &bounds);
        EXPECT_TRUE(EqualRect(&bounds, &virtualScreen));
        wchar_t title[64]{};
        GetWindowTextW(window, title, 64);
        EXPECT_STREQ(title, c.title);
        const LONG_PTR extendedStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
        EXPECT_EQ(extendedStyle & (WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST),
                  WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TOPMOST);
        BYTE alpha = 0;
        DWORD flags = 0;
        ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, c.alpha);
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
        DWORD affinity = 0;
        ASSERT_TRUE(platform::table().getWindowDisplayAffinity(window, &affinity));
        EXPECT_EQ(affinity, static_cast<DWORD>(WDA_EXCLUDEFROMCAPTURE));
        EXPECT_EQ(GetWindow(window, GW_OWNER), owner.handle());
        EXPECT_TRUE(IsWindowVisible(window));
        EXPECT_EQ(GetFocus(), window);
        EXPECT_EQ(state->statusText, c.status);
        SendMessageW(window, WM_CLOSE, 0, 0);
        ASSERT_TRUE(waitUntilClosed());
    }
}

TEST_F(Pickers, OnlyOnePickerAtATime)
{
    startPicker(*state, true);
    const HWND first = state->picker.window;
    ASSERT_NE(first, nullptr);
    startPicker(*state, false);
    EXPECT_EQ(state->picker.window, first);
    EXPECT_TRUE(state->picker.picksWindow);
    EXPECT_EQ(pickerWindowCount(), 1);
    EXPECT_TRUE(owner.messages.empty());
}

TEST_F(Pickers, TitleBarClickSendsTheWindowUnderThePress)
{
    const HelperWindow untitled({.title = L"", .rect = RECT{2700, 650, 3100, 950}});
    const OwnWindow own({2000, 650, 2400, 900});
    const HelperWindow mirrored({.rect = RECT{2700, 100, 3100, 400}, .mirrored = true});
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    const HWND app = application.window();
    const RECT mirroredClient = clientOnScreen(mirrored.window());
    ASSERT_EQ(hitTestAt(app, captionPoint(app)), HTCAPTION);
    ASSERT_EQ(hitTestAt(untitled.window(), captionPoint(untitled.window())), HTCAPTION);
    ASSERT_EQ(hitTestAt(own.handle(), captionPoint(own.handle())), HTCAPTION);
    // Also run in the 144 DPI prefix, where the top 44 DIPs are 66 pixels.
    const UINT dpi = GetDpiForWindow(app);
    if (const char* expected = std::getenv("ORVALIN_EXPECTED_DPI")) {
        ASSERT_EQ(dpi, static_cast<UINT>(std::atoi(expected)));
    }
    const int titleBarRows = MulDiv(44, static_cast<int>(dpi), 96);
    struct Case {
        const char* what;
        POINT press, release;
        HWND expected;
    };
    const Case cases[] = {
        {"title bar", captionPoint(app), captionPoint(app), app},
        {"released elsewhere", captionPoint(app), clientPoint(app, 300), app},
        {"client area, last row of the top 44 DIPs", clientPoint(app, titleBarRows - 1),
         clientPoint(app, titleBarRows - 1), app},
        {"client area below the top 44 DIPs", clientPoint(app, titleBarRows), clientPoint(app, titleBarRows), nullptr},
        {"pressed in the client, released on the title bar", clientPoint(app, 200), captionPoint(app), nullptr},
        {"close button", captionButton(app, HTCLOSE), captionButton(app, HTCLOSE), nullptr},
        {"minimize button", captionButton(app, HTMINBUTTON), captionButton(app, HTMINBUTTON), nullptr},
        {"a window of this program", captionPoint(own.handle()), captionPoint(own.handle()), nullptr},
        {"a window without a title", captionPoint(untitled.window()), captionPoint(untitled.window()), nullptr},
        {"mirrored window, client area, top left", {mirroredClient.left, mirroredClient.top},
         {mirroredClient.left, mirroredClient.top}, mirrored.window()},
        {"mirrored window, client area, top right", {mirroredClient.right - 1, mirroredClient.top},
         {mirroredClient.right - 1, mirroredClient.top}, mirrored.window()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, true);
        ASSERT_NE(state->picker.window, nullptr);
        dragWithPointer(*state, c.press, c.release);
        ASSERT_TRUE(waitUntilClosed());
        ASSERT_EQ(owner.messages.size(), 2u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
        EXPECT_EQ(owner.messages[1].message, WindowPickedMessage);
        EXPECT_EQ(reinterpret_cast<HWND>(owner.messages[1].wParam), c.expected);
        EXPECT_TRUE(owner.messages[0].accepted && owner.messages[1].accepted);
        EXPECT_EQ(pickerWindowCount(), 0);
    }
}

// A point of the screen as the picker's own messages carry it.
LPARAM clientPosition(HWND picker, POINT screen)
{
    ScreenToClient(picker, &screen);
    return MAKELPARAM(screen.x, screen.y);
}

TEST_F(Pickers, TakesThePointsThatCameWithTheMessagesNotWhereThePointerWentSince)
{
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    const HWND app = application.window();
    struct Case {
        const char* what;
        bool picksWindow;
        POINT press, release, pointer; // the pointer is there while both messages are handled
        std::optional<RECT> region;
        HWND window;
    };
    const Case cases[] = {
        {"region", false, {100, 100}, {400, 300}, {1500, 900}, RECT{100, 100, 400, 300}, nullptr},
        {"title bar, the pointer gone on to the client area", true, captionPoint(app), captionPoint(app),
         clientPoint(app, 300), std::nullopt, app},
        {"client area, the pointer gone on to the title bar", true, clientPoint(app, 300), clientPoint(app, 300),
         captionPoint(app), std::nullopt, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, c.picksWindow);
        const HWND picker = state->picker.window;
        ASSERT_NE(picker, nullptr);
        ASSERT_TRUE(movePointer(c.pointer));
        SendMessageW(picker, WM_LBUTTONDOWN, MK_LBUTTON, clientPosition(picker, c.press));
        SendMessageW(picker, WM_LBUTTONUP, 0, clientPosition(picker, c.release));
        ASSERT_TRUE(waitUntilClosed());
        ASSERT_EQ(owner.messages.size(), 2u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
        if (c.region) {
            EXPECT_EQ(owner.messages[1].message, RegionPickedMessage);
            EXPECT_TRUE(EqualRect(&owner.messages[1].region, &*c.region));
        } else {
            EXPECT_EQ(owner.messages[1].message, WindowPickedMessage);
            EXPECT_EQ(reinterpret_cast<HWND>(owner.messages[1].wParam), c.window);
        }
    }
}

TEST_F(Pickers, HungApplicationIsNotPicked)
{
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    const HWND app = application.window();
    const POINT caption = captionPoint(app);
    application.hang(5000);
    startPicker(*state, true);
    dragWithPointer(*state, caption, caption);
    ASSERT_TRUE(waitUntilClosed());
    // Still hung now, so it was hung while the picker asked it.
    DWORD_PTR answer = 0;
    EXPECT_FALSE(SendMessageTimeoutW(app, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 75, &answer));
    ASSERT_EQ(owner.messages.size(), 2u);
    EXPECT_EQ(owner.messages[1].message, WindowPickedMessage);
    EXPECT_EQ(owner.messages[1].wParam, 0u);
}

TEST_F(Pickers, RegionDragSendsTheRectangleBetweenPressAndRelease)
{
    struct Case {
        const char* what;
        POINT from, to;
        std::optional<RECT> expected;
    };
    const Case cases[] = {
        {"top left to bottom right", {100, 100}, {400, 300}, RECT{100, 100, 400, 300}},
        {"bottom right to top left", {400, 300}, {100, 100}, RECT{100, 100, 400, 300}},
        {"one pixel wide", {100, 100}, {101, 150}, RECT{100, 100, 101, 150}},
        {"across two monitors", {1800, 500}, {2100, 600}, RECT{1800, 500, 2100, 600}},
        {"a click without a drag", {200, 200}, {200, 200}, std::nullopt},
        {"a horizontal line", {100, 100}, {300, 100}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, false);
        ASSERT_NE(state->picker.window, nullptr);
        dragWithPointer(*state, c.from, c.to);
        ASSERT_TRUE(waitUntilClosed());
        ASSERT_EQ(owner.messages.size(), c.expected ? 2u : 1u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
        if (c.expected) {
            EXPECT_EQ(owner.messages[1].message, RegionPickedMessage);
            EXPECT_TRUE(owner.messages[1].accepted);
            EXPECT_TRUE(EqualRect(&owner.messages[1].region, &*c.expected));
        }
    }
}

// What the display shows at a screen point, as 0xRRGGBB.
uint32_t screenPixel(POINT at)
{
    const HDC screen = GetDC(nullptr);
    const COLORREF colour = GetPixel(screen, at.x, at.y);
    ReleaseDC(nullptr, screen);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

uint32_t helperPixel(int x, int y)
{
    const COLORREF colour = helper::patternColor(x, y, 0);
    return (GetRValue(colour) << 16) | (GetGValue(colour) << 8) | GetBValue(colour);
}

TEST_F(Pickers, RegionPickerDimsTheScreenAndOutlinesTheDrag)
{
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    POINT origin{0, 0}; // of the helper's client area, on the screen
    ClientToScreen(application.window(), &origin);
    auto onHelper = [&](int x, int y) { return POINT{origin.x + x, origin.y + y}; };
    startPicker(*state, false);
    const HWND picker = state->picker.window;
    ASSERT_NE(picker, nullptr);
    ASSERT_TRUE(movePointer(onHelper(50, 50)));
    pressLeftButton();
    ASSERT_TRUE(waitUntil([&] { return state->picker.dragging; }));
    ASSERT_TRUE(movePointer(onHelper(350, 250)));

    // The picker's own drawing: black, and a white frame one pixel wide inside the rectangle.
    // Its client pixels are screen pixels: the virtual screen starts at (0, 0).
    struct Sample {
        POINT at;
        uint32_t colour;
    };
    const Sample drawn[] = {
        {onHelper(50, 50), white},   {onHelper(349, 50), white},  {onHelper(50, 249), white},
        {onHelper(349, 249), white}, {onHelper(200, 50), white},  {onHelper(50, 150), white},
        {onHelper(51, 51), black},   {onHelper(200, 150), black}, {onHelper(350, 250), black},
        {onHelper(49, 49), black},   {{1000, 700}, black},
    };
    EXPECT_TRUE(waitUntil([&] {
        const Image image = captureClient(picker);
        for (const Sample& s : drawn) {
            if (image.at(s.at.x, s.at.y) != s.colour) {
                return false;
            }
        }
        return true;
    }));
    // On the display, at alpha 120: the window below dimmed, inside the rectangle too,
    // and the frame light grey.
    constexpr float alpha = 120.0f / 255.0f;
    const Sample shown[] = {
        {onHelper(20, 20), blend(black, alpha, helperPixel(20, 20))},
        {onHelper(200, 150), blend(black, alpha, helperPixel(200, 150))},
        {onHelper(50, 150), blend(white, alpha, helperPixel(50, 150))},
    };
    EXPECT_TRUE(waitUntil([&] {
        for (const Sample& s : shown) {
            if (channelDistance(screenPixel(s.at), s.colour) > 1) {
                return false;
            }
        }
        return true;
    }));
    releaseLeftButton();
    ASSERT_TRUE(waitUntilClosed());
}

TEST_F(Pickers, EscCloseDisplayChangeDeactivationAndLostCaptureEndPickingOnce)
{
    const OwnWindow other({2000, 650, 2400, 900});
    struct Case {
        const char* what;
        bool pressed;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"Esc", false, [] { typeKey(VK_ESCAPE); }},
        {"Esc while dragging", true, [] { typeKey(VK_ESCAPE); }},
        {"close", false, [&] { SendMessageW(state->picker.window, WM_CLOSE, 0, 0); }},
        {"display change", false, [&] { SendMessageW(state->picker.window, WM_DISPLAYCHANGE, 32, 0); }},
        {"another window activated", false, [&] { SetForegroundWindow(other.handle()); }},
        {"capture lost while pressed", true, [] { ReleaseCapture(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, false);
        const HWND window = state->picker.window;
        ASSERT_NE(window, nullptr);
        if (c.pressed) {
            ASSERT_TRUE(movePointer({500, 500}));
            pressLeftButton();
            ASSERT_TRUE(waitUntil([&] { return state->picker.dragging; }));
        }
        c.end();
        ASSERT_TRUE(waitUntilClosed());
        EXPECT_FALSE(IsWindow(window));
        EXPECT_EQ(GetCapture(), nullptr);
        if (c.pressed) {
            releaseLeftButton();
            ASSERT_TRUE(buttonIsUp());
        }
        ASSERT_EQ(owner.messages.size(), 1u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
        EXPECT_TRUE(owner.messages[0].accepted);
    }
}

// Messages of its destruction that did not destroy it, as any program can send them,
// and a start of the picker again: still the one picker, and Esc or a click ends it once.
TEST_F(Pickers, AForgedDestructionLeavesTheOnePickerWithItsWayOut)
{
    struct Case {
        const char* what;
        std::vector<UINT> messages;
        bool picksWindow;
        bool escape; // else a click
        size_t toldOwner;
    };
    const Case cases[] = {
        {"WM_NCDESTROY, then Esc", {WM_NCDESTROY}, true, true, 1},
        {"WM_DESTROY and WM_NCDESTROY, then a click", {WM_DESTROY, WM_NCDESTROY}, true, false, 2},
        {"region mode, WM_NCDESTROY twice, then a click", {WM_NCDESTROY, WM_NCDESTROY}, false, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, c.picksWindow);
        const HWND picker = state->picker.window;
        ASSERT_NE(picker, nullptr);
        for (const UINT message : c.messages) {
            SendMessageW(picker, message, 0, 0);
        }
        startPicker(*state, c.picksWindow);
        EXPECT_EQ(state->picker.window, picker);
        EXPECT_EQ(pickerWindowCount(), 1);
        if (c.escape) {
            typeKey(VK_ESCAPE);
        } else {
            dragWithPointer(*state, {500, 500}, {500, 500});
        }
        ASSERT_TRUE(waitUntilClosed());
        EXPECT_FALSE(IsWindow(picker));
        EXPECT_EQ(pickerWindowCount(), 0);
        ASSERT_EQ(owner.messages.size(), c.toldOwner);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
    }
}

// Another program can do this to the picker; it would then take no Esc, or no click.
TEST_F(Pickers, MinimisedOrDisabledItEndsPicking)
{
    struct Case {
        const char* what;
        std::function<void(HWND)> act;
    };
    const Case cases[] = {
        {"minimised", [](HWND picker) { ShowWindow(picker, SW_MINIMIZE); }},
        {"disabled", [](HWND picker) { EnableWindow(picker, FALSE); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        owner.messages.clear();
        startPicker(*state, true);
        const HWND picker = state->picker.window;
        ASSERT_NE(picker, nullptr);
        c.act(picker);
        ASSERT_TRUE(waitUntilClosed());
        EXPECT_FALSE(IsWindow(picker));
        ASSERT_EQ(owner.messages.size(), 1u);
        EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
    }
}

TEST_F(Pickers, FailedCaptureExclusionClosesThePickerAndRaises)
{
    devhost::injectFault(devhost::EntryPoint::SetWindowDisplayAffinity, ERROR_ACCESS_DENIED);
    try {
        startPicker(*state, true);
        ADD_FAILURE() << "nothing raised";
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
    }
    EXPECT_EQ(state->picker.window, nullptr);
    EXPECT_EQ(pickerWindowCount(), 0);
    ASSERT_EQ(owner.messages.size(), 1u);
    EXPECT_EQ(owner.messages[0].message, PickerClosedMessage);
    startPicker(*state, true); // the fault was once
    EXPECT_NE(state->picker.window, nullptr);
}

class PickerInMainWindow : public MainWindowWithPickers {
public:
    void SetUp() override
    {
        MainWindowWithPickers::SetUp();
        navigate(*state, AddWindowPage, StartPicker);
    }
};

TEST_F(PickerInMainWindow, APickedTitleBarBecomesATargetAMissAStatus)
{
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    const HWND app = application.window();
    click(startPickerButton.x, startPickerButton.y);
    ASSERT_NE(state->picker.window, nullptr);
    dragWithPointer(*state, clientPoint(app, 200), clientPoint(app, 200));
    ASSERT_TRUE(waitUntil([&] { return state->picker.window == nullptr; }));
    EXPECT_EQ(state->statusText, L"Click an application title bar or choose from the list.");
    EXPECT_TRUE(state->targets.empty());

    click(startPickerButton.x, startPickerButton.y);
    ASSERT_NE(state->picker.window, nullptr);
    dragWithPointer(*state, captionPoint(app), captionPoint(app));
    ASSERT_TRUE(waitUntil([&] { return state->targets.size() == 1; }));
    EXPECT_EQ(state->targets[0]->window, app);
}

TEST_F(PickerInMainWindow, ClosingTheMainWindowClosesThePicker)
{
    click(startPickerButton.x, startPickerButton.y);
    const HWND picker = state->picker.window;
    ASSERT_NE(picker, nullptr);
    send(WM_CLOSE);
    EXPECT_EQ(state->picker.window, nullptr);
    EXPECT_FALSE(IsWindow(picker));
    EXPECT_EQ(state->statusText, L"Closing Orvalin\u2026");
}

TEST_F(PickerInMainWindow, AFailedStartEndsAsTheOperationFailedStatus)
{
    devhost::injectFault(devhost::EntryPoint::SetWindowDisplayAffinity, ERROR_ACCESS_DENIED);
    click(startPickerButton.x, startPickerButton.y);
    EXPECT_EQ(state->picker.window, nullptr);
    EXPECT_EQ(state->statusText, L"Orvalin could not complete the operation.");
}

} // namespace
} // namespace orvalin::testing
