// The overlay window, its capture exclusion, and what its composition shows on screen.

#include "capture/overlay.h"

#include "base/errors.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "platform/platform.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/graphics.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <stdexcept>
#include <thread>
#include <string>
#include <vector>

namespace orvalin {
namespace {

using testing::pixelOf;

constexpr uint32_t black = 0x000000;

// Red grows by 5 for each column and green by 7 for each row, both modulo 256. As 5 and 7 are odd,
// no colour repeats within 256 by 256 texels, so a picture that is shifted or scaled cannot match.
// Blue is fixed at 0x80, which keeps every texel apart from the black backdrop. Texel (1, 0), for
// example, has red 5, green 0 and blue 128.
uint32_t texel(int x, int y)
{
    return pixelOf(RGB((x * 5) & 0xFF, (y * 7) & 0xFF, 0x80));
}

std::vector<HWND> overlayWindowsOfThisThread()
{
    std::vector<HWND> windows;
    // Lists the thread's top-level windows, hidden ones included. The callback is a plain function
    // pointer and cannot capture, so the vector travels through the LPARAM.
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) {
            wchar_t name[64]{};
            GetClassNameW(window, name, 64);
            if (std::wstring(name) == overlayClassName) {
                reinterpret_cast<std::vector<HWND>*>(found)->push_back(window);
            }
            // TRUE keeps the enumeration going, so that every matching window is found and not
            // just the first.
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

class OverlayTest : public ::testing::Test {
protected:
    // The instance is a field that the caller fills in and not a parameter of create, so it is set
    // before the call.
    void createOverlay(Overlay& overlay, bool isRegion)
    {
        overlay.instance = GetModuleHandleW(nullptr);
        overlay.create(device, isRegion);
    }

    // Fills the render swap chain's buffer with the opaque texel pattern, as the pipeline
    // would; the first texel is transparent where asked.
    void drawPattern(Overlay& overlay, bool transparentCorner = false)
    {
        // Rows are stored one after another without padding, which is why the row pitch given
        // below is the width times 4 bytes: 320 for 80 pixels. The sizes and the swap chain come
        // from ensureSurfaces, which has to be called before this.
        std::vector<uint32_t> pixels;
        for (uint32_t y = 0; y < overlay.surfaceHeight; ++y) {
            for (uint32_t x = 0; x < overlay.surfaceWidth; ++x) {
                pixels.push_back(0xFF000000u | texel(static_cast<int>(x), static_cast<int>(y)));
            }
        }
        if (transparentCorner) {
            // All four channels are zeroed, not alpha alone. With premultiplied alpha, colour left
            // in a transparent pixel would still be added to what lies beneath.
            pixels[0] = 0;
        }
        Microsoft::WRL::ComPtr<ID3D11Texture2D> buffer;
        checkHresult(overlay.swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)));
        device.context->UpdateSubresource(buffer.Get(), 0, nullptr, pixels.data(), overlay.surfaceWidth * 4, 0);
    }

    testing::StandInsInstalled standIns;
    Device device = createDevice();
};

TEST_F(OverlayTest, IsAHiddenClickThroughCaptureExcludedPopupUntilDestroyed)
{
    // Kept outside the inner block so that the handle can still be tested after the overlay's
    // destructor has run.
    HWND window = nullptr;
    {
        Overlay overlay;
        createOverlay(overlay, false);
        window = overlay.window;

        wchar_t name[64]{};
        GetClassNameW(window, name, 64);
        EXPECT_EQ(std::wstring(name), overlayClassName);
        wchar_t title[64]{};
        GetWindowTextW(window, title, 64);
        EXPECT_EQ(std::wstring(title), L"Orvalin capture proof");
        EXPECT_EQ(GetClassLongPtrW(window, GCL_STYLE), 0);
        EXPECT_EQ(reinterpret_cast<HGDIOBJ>(GetClassLongPtrW(window, GCLP_HBRBACKGROUND)), GetStockObject(BLACK_BRUSH));

        // Windows adds WS_CLIPSIBLINGS to top-level windows by itself, so it is masked out before
        // the comparison.
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_STYLE) & ~WS_CLIPSIBLINGS, WS_POPUP);
        // Layered and transparent together let mouse input through to the window below. The tool
        // window style keeps the overlay off the taskbar, and without a redirection bitmap its
        // picture comes from composition alone.
        EXPECT_EQ(GetWindowLongPtrW(window, GWL_EXSTYLE),
                  WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_NOREDIRECTIONBITMAP);
        BYTE alpha = 0;
        DWORD flags = 0;
        // A layered window stays invisible, even when shown, until its attributes are set. An
        // alpha of 255 leaves the transparency to the individual pixels.
        ASSERT_TRUE(GetLayeredWindowAttributes(window, nullptr, &alpha, &flags));
        EXPECT_EQ(alpha, 255);
        EXPECT_EQ(flags, static_cast<DWORD>(LWA_ALPHA));
        EXPECT_FALSE(IsWindowVisible(window));
        RECT bounds{};
        GetWindowRect(window, &bounds);
        EXPECT_EQ(bounds.left, 0);
        EXPECT_EQ(bounds.top, 0);
        EXPECT_EQ(bounds.right, 1);
        EXPECT_EQ(bounds.bottom, 1);
        EXPECT_EQ(SendMessageW(window, WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN)), MA_NOACTIVATE);

        DWORD affinity = 0;
        ASSERT_TRUE(platform::table().getWindowDisplayAffinity(window, &affinity));
        EXPECT_EQ(affinity, static_cast<DWORD>(WDA_EXCLUDEFROMCAPTURE));
        // Nothing to show until the first present.
        EXPECT_EQ(overlay.surfaceWidth, 0u);
        EXPECT_FALSE(overlay.shownSwapChain);
    }
    EXPECT_FALSE(IsWindow(window));
}

// Each thread creates its own device and overlay and also destroys the overlay, since a window can
// only be destroyed by the thread that created it. The start line makes the two create calls
// overlap.
TEST_F(OverlayTest, TwoWorkersStartingTogetherBothGetAnOverlay)
{
    testing::StartLine start(2);
    // Both start as false, so a worker that returns early because its wait failed counts as not
    // created. Each thread writes its own element, and they are read only after the joins.
    bool created[2]{};
    const auto worker = [&](bool& result) {
        const Device own = createDevice();
        Overlay overlay;
        overlay.instance = GetModuleHandleW(nullptr);
        if (!start.arriveAndWait()) {
            return;
        }
        try {
            overlay.create(own, false);
            result = IsWindow(overlay.window);
        } catch (...) {
            // An exception that left a thread's function would end the whole test process, so a
            // failed create is turned into a false result.
            result = false;
        }
    };
    std::thread first(worker, std::ref(created[0]));
    std::thread second(worker, std::ref(created[1]));
    first.join();
    second.join();
    EXPECT_TRUE(created[0]);
    EXPECT_TRUE(created[1]);
}

// Only the worker closes, moves and sizes its overlay.
TEST_F(OverlayTest, RefusesACloseAndEverySystemCommand)
{
    const struct {
        const char* name;
        UINT message;
        WPARAM command;
    } cases[] = {
        {"close", WM_CLOSE, 0},
        {"close command", WM_SYSCOMMAND, SC_CLOSE},
        {"minimise command", WM_SYSCOMMAND, SC_MINIMIZE},
        {"maximise command", WM_SYSCOMMAND, SC_MAXIMIZE},
    };
    constexpr RECT placed{300, 200, 380, 250};
    Overlay overlay;
    createOverlay(overlay, true);
    // The overlay has to be visible at a known place first, or the checks for hiding, moving and
    // resizing below would prove nothing.
    overlay.place(placed, nullptr, true, nullptr);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // SendMessageW returns after the window procedure has dealt with the message, so the
        // effect can be checked at once without waiting.
        SendMessageW(overlay.window, c.message, c.command, 0);
        // Stops here if the window is gone, since the remaining checks need a valid handle and the
        // later cases share this overlay.
        ASSERT_TRUE(IsWindow(overlay.window));
        EXPECT_TRUE(IsWindowVisible(overlay.window));
        EXPECT_FALSE(IsIconic(overlay.window));
        EXPECT_FALSE(IsZoomed(overlay.window));
        RECT bounds{};
        GetWindowRect(overlay.window, &bounds);
        EXPECT_TRUE(EqualRect(&bounds, &placed));
    }
}

// Stands for a system that answers the query without an error but reports a weaker setting than
// the one asked for. WDA_MONITOR leaves the window in the capture as a black area, where exclusion
// would remove it.
BOOL WINAPI reportMonitorAffinity(HWND, DWORD* affinity)
{
    *affinity = WDA_MONITOR;
    return TRUE;
}

// Creation has to fail in three ways: when setting the exclusion fails, when reading it back
// fails, and when the value read back is a different one. The first raises the system's error
// code, the other two the fixed text.
TEST_F(OverlayTest, UnconfirmedCaptureExclusionFailsAndLeavesNoWindow)
{
    struct Case {
        const char* name;
        void (*arrangeFailure)();
        bool textError; // else the HRESULT of ERROR_ACCESS_DENIED
    };
    const Case cases[] = {
        {"the set fails",
         [] { devhost::injectFault(devhost::EntryPoint::SetWindowDisplayAffinity, ERROR_ACCESS_DENIED); }, false},
        {"the read-back fails",
         [] { devhost::injectFault(devhost::EntryPoint::GetWindowDisplayAffinity, ERROR_ACCESS_DENIED); }, true},
        {"the set is accepted but another affinity is in force",
         [] {
             platform::Table accepting = devhost::standInTable();
             accepting.getWindowDisplayAffinity = reportMonitorAffinity;
             platform::install(accepting);
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.arrangeFailure();
        try {
            Overlay overlay;
            createOverlay(overlay, true);
            ADD_FAILURE() << "created";
        } catch (const hresult_error& error) {
            EXPECT_FALSE(c.textError);
            EXPECT_EQ(error.code(), HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED));
        } catch (const std::runtime_error& error) {
            EXPECT_TRUE(c.textError);
            EXPECT_STREQ(error.what(), exclusionUnconfirmedText);
        }
        // Undoes both kinds of arrangement after every case, since a changed table or a fault
        // still waiting would spoil the next one.
        platform::install(devhost::standInTable());
        devhost::clearFaults();
        // Looks for windows by class because the handle is lost along with the overlay when create
        // throws.
        EXPECT_TRUE(overlayWindowsOfThisThread().empty());
    }
}

// Every screen pixel of the window: black backdrop, or the texel of the retained swap
// chain, shown at its own size from the content's corner.
struct Scene {
    const char* name;
    bool isRegion;
    RECT content;        // screen pixels
    RECT cover;          // the window; equal to the content for a region
    SIZE retained;       // the swap chain presented
    bool resizeBeforeArrange; // a new surface size is made but not presented yet
    bool clearContent;
};

// The limit is the size of the presented swap chain, not that of the content rectangle. In the
// scene with the larger client the content is 160 wide but only 80 are retained, so x = 420 gives
// dx = 80 and is black, while x = 419 still shows texel column 79.
uint32_t expectedPixel(const Scene& scene, int x, int y)
{
    const int dx = x - scene.content.left;
    const int dy = y - scene.content.top;
    if (scene.clearContent || dx < 0 || dy < 0 || dx >= scene.retained.cx || dy >= scene.retained.cy) {
        return black;
    }
    return texel(dx, dy);
}

// The first pixel that differs, or an empty text.
std::string mismatch(const Scene& scene)
{
    // The screenshot starts at the window's corner, so the corner is added to get screen
    // coordinates for the expected colour. The position in the message is relative to the window.
    const testing::Image image = testing::screenshot(scene.cover);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const uint32_t expected = expectedPixel(scene, scene.cover.left + x, scene.cover.top + y);
            if (image.at(x, y) != expected) {
                char text[80];
                std::snprintf(text, sizeof text, "at (%d,%d) #%06X instead of #%06X", x, y, image.at(x, y), expected);
                return text;
            }
        }
    }
    // Empty means that the whole window matches, which lets the caller use this as the condition
    // of a wait and as its failure message.
    return {};
}

TEST_F(OverlayTest, ShowsTheContentAtItsOwnSizeInsideTheBackdropOnScreen)
{
    // The backdrop is 32 pixels wide on every side of the content in the window scenes. The last
    // scene has a single texel of content, so a backdrop that took its colour from the content
    // would stand out.
    const Scene scenes[] = {
        {"region: content fills the window from its corner", true, {300, 200, 380, 250}, {300, 200, 380, 250},
         {80, 50}, false, false},
        {"window: content at its offset, backdrop around it", false, {340, 232, 420, 282}, {308, 200, 452, 314},
         {80, 50}, false, false},
        {"window: the shown content at its own size in a larger client", false, {340, 232, 500, 332},
         {308, 200, 532, 364}, {80, 50}, true, false},
        {"window: the shown content at its own size over a smaller client", false, {340, 232, 400, 272},
         {308, 200, 432, 304}, {80, 50}, false, false},
        {"window: cleared content leaves the backdrop alone", false, {340, 232, 420, 282}, {308, 200, 452, 314},
         {80, 50}, false, true},
        {"window: 1 by 1 content does not paint the backdrop", false, {340, 232, 341, 233}, {308, 200, 373, 265},
         {1, 1}, false, false},
    };
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        Overlay overlay;
        createOverlay(overlay, scene.isRegion);
        overlay.ensureSurfaces(device, scene.retained.cx, scene.retained.cy);
        drawPattern(overlay);
        if (!scene.isRegion) {
            // The first arrangement uses the size that is about to be presented. The scene's own
            // content rectangle comes only after the present, as when a window is resized while an
            // older frame is still showing.
            const RECT first{scene.content.left, scene.content.top, scene.content.left + scene.retained.cx,
                             scene.content.top + scene.retained.cy};
            overlay.arrange(first, scene.cover, nullptr, false, false);
        }
        overlay.present(scene.retained.cx, scene.retained.cy);
        if (scene.resizeBeforeArrange) {
            // Makes a surface of 160 by 100 without presenting it. The arrangement that follows
            // must still go by the 80 by 50 picture on screen and not by the new surface size.
            overlay.ensureSurfaces(device, scene.content.right - scene.content.left,
                                   scene.content.bottom - scene.content.top);
        }
        if (!scene.isRegion) {
            overlay.arrange(scene.content, scene.cover, nullptr, scene.clearContent, false);
        }
        const RECT& at = scene.cover;
        // Shown as topmost so that ordinary windows on the desktop do not cover the pixels being
        // compared, and without taking the focus.
        ASSERT_TRUE(SetWindowPos(overlay.window, HWND_TOPMOST, at.left, at.top, at.right - at.left,
                                 at.bottom - at.top, SWP_NOACTIVATE | SWP_SHOWWINDOW));
        // Composition reaches the screen some time after the calls return, so the comparison is
        // repeated until it matches or the wait gives up. The message then comes from a fresh
        // screenshot.
        EXPECT_TRUE(testing::waitUntil([&] { return mismatch(scene).empty(); })) << mismatch(scene);

        if (scene.clearContent) {
            // The next present brings the same swap chain back and commits.
            overlay.present(overlay.surfaceWidth, overlay.surfaceHeight);
            // The same scene with the clearing taken back, so that the retained texels are
            // expected again at the same place.
            Scene shown = scene;
            shown.clearContent = false;
            EXPECT_TRUE(testing::waitUntil([&] { return mismatch(shown).empty(); })) << mismatch(shown);
        }
    }
}

// Nothing opaque lies under the picture: where it is transparent, as outside a window's
// rounded corners, the screen shows what is under the overlay. The backdrop stays
// black around it.
TEST_F(OverlayTest, ATransparentPixelShowsWhatIsUnderTheOverlay)
{
    // Its blue is 90 while every texel has 128, and it is not black, so it cannot be confused with
    // the picture or the backdrop.
    constexpr COLORREF under = RGB(30, 160, 90);
    // A static local registers the class once in the process. Registering the same name a second
    // time would fail and give a null atom.
    static const ATOM underClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hbrBackground = CreateSolidBrush(under);
        description.lpszClassName = L"OrvalinTestUnderOverlay";
        return RegisterClassW(&description);
    }();
    const struct {
        const char* name;
        bool isRegion;
        RECT content;
        RECT cover;
    } cases[] = {
        {"window target in a drag margin", false, {340, 232, 420, 282}, {308, 200, 452, 314}},
        {"region", true, {340, 232, 420, 282}, {340, 232, 420, 282}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Covers the same rectangle as the overlay and is visible from the start. It is not
        // topmost, so the overlay raised to the topmost group below ends up above it.
        const HWND beneath = checkWin32(CreateWindowExW(
            WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, MAKEINTATOM(underClass), L"", WS_POPUP | WS_VISIBLE, c.cover.left,
            c.cover.top, c.cover.right - c.cover.left, c.cover.bottom - c.cover.top, nullptr, nullptr,
            GetModuleHandleW(nullptr), nullptr));
        Overlay overlay;
        createOverlay(overlay, c.isRegion);
        overlay.ensureSurfaces(device, c.content.right - c.content.left, c.content.bottom - c.content.top);
        drawPattern(overlay, true);
        if (!c.isRegion) {
            overlay.arrange(c.content, c.cover, nullptr, false, false);
        }
        overlay.present(overlay.surfaceWidth, overlay.surfaceHeight);
        ASSERT_TRUE(SetWindowPos(overlay.window, HWND_TOPMOST, c.cover.left, c.cover.top, c.cover.right - c.cover.left,
                                 c.cover.bottom - c.cover.top, SWP_NOACTIVATE | SWP_SHOWWINDOW));
        // Takes a screenshot of a single pixel, so its colour is at (0, 0) of the image.
        const auto at = [](LONG x, LONG y) { return testing::screenshot(RECT{x, y, x + 1, y + 1}).at(0, 0); };
        // The last texel is (79, 49), from 420 - 1 - 340 and 282 - 1 - 232. In the region case the
        // cover's corner is the transparent texel itself, so the window beneath shows there; for a
        // window target it lies in the margin and is black.
        const struct {
            const char* name;
            POINT point;
            uint32_t colour;
        } expected[] = {
            {"the transparent texel", {c.content.left, c.content.top}, pixelOf(under)},
            {"the texel beside it", {c.content.left + 1, c.content.top}, texel(1, 0)},
            {"the last texel", {c.content.right - 1, c.content.bottom - 1},
             texel(c.content.right - 1 - c.content.left, c.content.bottom - 1 - c.content.top)},
            {"the cover's corner", {c.cover.left, c.cover.top}, c.isRegion ? pixelOf(under) : black},
        };
        // Waits until all four pixels are right in the same pass. The loop after it checks them
        // one by one so that a failure names the pixel that is wrong.
        EXPECT_TRUE(testing::waitUntil([&] {
            return std::ranges::all_of(expected, [&](const auto& e) { return at(e.point.x, e.point.y) == e.colour; });
        }));
        for (const auto& e : expected) {
            EXPECT_EQ(at(e.point.x, e.point.y), e.colour) << e.name;
        }
        // This is a bare handle with no object to close it, so it is destroyed by hand before the
        // next case creates its own.
        DestroyWindow(beneath);
    }
}

} // namespace
} // namespace orvalin
