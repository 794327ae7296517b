// The frame that outlines the window selected in the window list.

#include "desktop/commands.h"
#include "desktop/pickers.h"
#include "devhost/faults.h"
#include "model/overlay_class.h"
#include "platform/platform.h"
#include "tests/desktop/picker_fixture.h"
#include "tests/support/graphics.h"
#include "tests/support/helper_window.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"
#include "tests/support/window_image.h"

#include <functional>

namespace orvalin::testing {
namespace {

using testing::windowRect;
using testing::isTopmost;
using Preview = PickerFixture;

constexpr uint32_t frameColour = 0x65CBB0;
constexpr uint32_t keyColour = 0xFF00FF;

void select(DesktopState& state, HWND window)
{
    state.candidates = {{window, L"Orvalin helper window"}};
    previewCandidate(state, 0);
}

// Shown over the subject's whole frame, directly above the window given.
bool outlines(const DesktopState& state, HWND subject, HWND below)
{
    const HWND preview = state.previewWindow;
    const RECT frame = windowRect(preview);
    const RECT bounds = windowRect(subject);
    return preview && IsWindowVisible(preview) && EqualRect(&frame, &bounds) && visibleWindowBelow(preview) == below;
}

bool isShown(const DesktopState& state)
{
    return state.previewWindow && IsWindowVisible(state.previewWindow);
}

TEST_F(Preview, OutlinesTheSelectedWindowInItsBand)
{
    // Topmost first: the same frame then has to leave the topmost band.
    for (const bool topmost : {true, false}) {
        SCOPED_TRACE(topmost ? "topmost" : "normal");
        const HelperWindow application({.rect = helperRect, .topmost = topmost});
        select(*state, application.window());
        EXPECT_EQ(state->view.selectedCandidate, 0);
        EXPECT_EQ(state->previewSubject, application.window());
        EXPECT_TRUE(outlines(*state, application.window(), application.window()));
        EXPECT_EQ(isTopmost(state->previewWindow), topmost);
    }
}

TEST_F(Preview, IsAFrameFourPixelsWideWithATransparentInsideExcludedFromCapture)
{
    const HelperWindow application({.rect = helperRect});
    select(*state, application.window());
    const HWND preview = state->previewWindow;
    ASSERT_NE(preview, nullptr);
    wchar_t title[64]{};
    GetWindowTextW(preview, title, 64);
    EXPECT_STREQ(title, L"Orvalin window selection");
    const LONG_PTR required = WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT;
    EXPECT_EQ(GetWindowLongPtrW(preview, GWL_EXSTYLE) & required, required);
    EXPECT_EQ(GetWindow(preview, GW_OWNER), nullptr);
    COLORREF key = 0;
    DWORD flags = 0;
    ASSERT_TRUE(GetLayeredWindowAttributes(preview, &key, nullptr, &flags));
    EXPECT_EQ(key, 0x00FF00FFu);
    EXPECT_EQ(flags, static_cast<DWORD>(LWA_COLORKEY));
    DWORD affinity = 0;
    ASSERT_TRUE(platform::table().getWindowDisplayAffinity(preview, &affinity));
    EXPECT_EQ(affinity, static_cast<DWORD>(WDA_EXCLUDEFROMCAPTURE));
    EXPECT_EQ(SendMessageW(preview, WM_NCHITTEST, 0, MAKELPARAM(2300, 300)), HTTRANSPARENT);
    EXPECT_EQ(SendMessageW(preview, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);

    const RECT bounds = windowRect(preview);
    const int w = bounds.right - bounds.left;
    const int h = bounds.bottom - bounds.top;
    struct Sample {
        POINT at;
        uint32_t colour;
    };
    const Sample samples[] = {
        {{0, 0}, frameColour},         {{3, 3}, frameColour},         {{w - 1, h - 1}, frameColour},
        {{w - 4, h / 2}, frameColour}, {{w / 2, 3}, frameColour},     {{4, 4}, keyColour},
        {{w - 5, h - 5}, keyColour},   {{w / 2, h / 2}, keyColour},
    };
    EXPECT_TRUE(waitUntil([&] {
        const Image image = captureClient(preview);
        for (const Sample& s : samples) {
            if (image.at(s.at.x, s.at.y) != s.colour) {
                return false;
            }
        }
        return true;
    }));
}

// Selecting a larger window after a smaller one grows the frame, which must keep
// none of the old frame inside the new one.
TEST_F(Preview, AFrameThatGrowsKeepsNoneOfTheOldFrameInside)
{
    const HelperWindow small({.rect = RECT{2100, 200, 2400, 400}});
    const HelperWindow large({.rect = helperRect});
    Image image;
    // The frame of this window's size is drawn: its corners and its middle.
    const auto framed = [&](const HelperWindow& subject) {
        const RECT bounds = windowRect(subject.window());
        const int w = bounds.right - bounds.left;
        const int h = bounds.bottom - bounds.top;
        return waitUntil([&] {
            image = captureClient(state->previewWindow);
            return image.width == w && image.height == h && image.at(0, 0) == frameColour
                && image.at(w - 1, h - 1) == frameColour && image.at(w / 2, h / 2) == keyColour;
        });
    };
    select(*state, small.window());
    ASSERT_TRUE(outlines(*state, small.window(), small.window()));
    ASSERT_TRUE(framed(small));
    select(*state, large.window());
    ASSERT_TRUE(outlines(*state, large.window(), large.window()));
    ASSERT_TRUE(framed(large));
    const int w = image.width;
    const int h = image.height;
    // One paint draws the new frame and its inside, so the inside is final here.
    int notKey = 0;
    for (const uint32_t pixel : image.crop(RECT{4, 4, w - 4, h - 4}).pixels) {
        notKey += pixel != keyColour ? 1 : 0;
    }
    EXPECT_EQ(notKey, 0) << "pixels inside the frame that are not the colour key";
}

TEST_F(Preview, FollowsItsSubjectAndHidesWhileItIsMinimised)
{
    const HelperWindow application({.rect = helperRect});
    const HWND subject = application.window();
    select(*state, subject);
    ASSERT_TRUE(outlines(*state, subject, subject));
    const std::pair<const char*, std::function<void()>> changes[] = {
        {"moved", [&] { application.move(2100, 150); }},
        {"resized", [&] { application.resize(500, 400); }},
    };
    for (const auto& [what, change] : changes) {
        SCOPED_TRACE(what);
        change();
        updatePreview(*state);
        EXPECT_TRUE(outlines(*state, subject, subject));
    }
    application.minimize();
    ASSERT_TRUE(waitUntil([&] { return IsIconic(subject) != FALSE; }));
    updatePreview(*state);
    EXPECT_FALSE(isShown(*state));
    EXPECT_EQ(state->previewSubject, subject);
    application.restore();
    ASSERT_TRUE(waitUntil([&] { return !IsIconic(subject); }));
    updatePreview(*state);
    EXPECT_TRUE(outlines(*state, subject, subject));
}

TEST_F(Preview, ForgetsASubjectThatClosedWasHiddenOrIsNowAnotherProcesss)
{
    struct Case {
        const char* what;
        std::function<void(const HelperWindow&)> change;
    };
    const Case cases[] = {
        {"closed", [](const HelperWindow& application) { application.close(); }},
        {"hidden",
         [](const HelperWindow& application) {
             ShowWindow(application.window(), SW_HIDE);
             ASSERT_TRUE(waitUntil([&] { return !IsWindowVisible(application.window()); }));
         }},
        {"the handle is another process's now", [&](const HelperWindow&) { ++state->previewSubjectProcessId; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const HelperWindow application({.rect = helperRect});
        select(*state, application.window());
        ASSERT_TRUE(isShown(*state));
        c.change(application);
        updatePreview(*state);
        EXPECT_EQ(state->previewSubject, nullptr);
        EXPECT_FALSE(isShown(*state));
    }
}

TEST_F(Preview, GoesAboveTheOverlayOfARunningTarget)
{
    static const bool registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = DefWindowProcW;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = overlayClassName;
        return RegisterClassW(&windowClass) != 0;
    }();
    ASSERT_TRUE(registered);
    const HelperWindow application({.rect = helperRect});
    const HWND subject = application.window();
    const HWND overlay = CreateWindowExW(WS_EX_LAYERED | WS_EX_TRANSPARENT | WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW,
                                         overlayClassName, L"", WS_POPUP, 2010, 130, 600, 400, nullptr, nullptr,
                                         GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(overlay, nullptr);
    SetLayeredWindowAttributes(overlay, 0, 255, LWA_ALPHA);
    SetWindowPos(subject, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    SetWindowPos(overlay, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
    ASSERT_EQ(GetWindow(subject, GW_HWNDPREV), overlay);
    select(*state, subject);
    EXPECT_TRUE(outlines(*state, subject, overlay));
    EXPECT_EQ(GetWindow(overlay, GW_HWNDNEXT), subject);
    DestroyWindow(overlay);
}

TEST_F(Preview, AFrameThatCannotBeExcludedFromCaptureIsNotShown)
{
    const HelperWindow application({.rect = helperRect});
    devhost::injectFault(devhost::EntryPoint::SetWindowDisplayAffinity, ERROR_ACCESS_DENIED);
    select(*state, application.window());
    EXPECT_EQ(state->previewWindow, nullptr);
    EXPECT_EQ(state->previewSubject, nullptr);
    EXPECT_EQ(state->view.selectedCandidate, 0);
    EXPECT_EQ(FindWindowW(previewWindowClassName, nullptr), nullptr);
    previewCandidate(*state, 0); // the fault was once
    EXPECT_TRUE(outlines(*state, application.window(), application.window()));
}

TEST_F(Preview, StartingAPickerHidesIt)
{
    const HelperWindow application({.rect = helperRect});
    select(*state, application.window());
    ASSERT_TRUE(isShown(*state));
    startPicker(*state, false);
    EXPECT_FALSE(isShown(*state));
    EXPECT_EQ(state->previewSubject, nullptr);
}

using PreviewInMainWindow = MainWindowWithPickers;

TEST_F(PreviewInMainWindow, TheTimerKeepsItOnItsSubject)
{
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application)); // the main window has lost the activation
    select(*state, application.window());
    ASSERT_TRUE(outlines(*state, application.window(), application.window()));
    application.move(2200, 300);
    EXPECT_TRUE(waitUntil([&] { return outlines(*state, application.window(), application.window()); }));
}

// The list is used from the main window, which stays above the subject: the frame goes
// between them, and the screen shows it there, also over a window that opened after
// the frame was first shown.
TEST_F(PreviewInMainWindow, ShowsOnScreenAroundAWindowSelectedByKeyboard)
{
    const HelperWindow first({.rect = RECT{2000, 600, 2400, 900}});
    ASSERT_TRUE(hasSettled(first));
    select(*state, first.window());
    ASSERT_TRUE(outlines(*state, first.window(), first.window()));
    hidePreview(*state);
    const HelperWindow application({.rect = helperRect});
    ASSERT_TRUE(hasSettled(application));
    focus();
    // Activation alone leaves Wine's z-order as it was.
    SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    ASSERT_NE(GetWindow(application.window(), GW_HWNDPREV), nullptr);
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    state->candidates = {{application.window(), L"Orvalin helper window"}};
    state->view.focusedItem = WindowList;
    key(VK_DOWN);
    ASSERT_EQ(state->view.selectedCandidate, 0);
    ASSERT_TRUE(outlines(*state, application.window(), application.window()));
    const RECT bounds = windowRect(application.window());
    const RECT sides[] = {
        {bounds.left, bounds.top, bounds.right, bounds.top + 4},
        {bounds.left, bounds.top, bounds.left + 4, bounds.bottom},
        {bounds.right - 4, bounds.top, bounds.right, bounds.bottom},
        {bounds.left, bounds.bottom - 4, bounds.right, bounds.bottom},
    };
    const auto framed = [&] {
        for (const RECT& side : sides) {
            const Image image = screenshot(side);
            for (const uint32_t pixel : image.pixels) {
                if (pixel != frameColour) {
                    return false;
                }
            }
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(framed));
}

} // namespace
} // namespace orvalin::testing
