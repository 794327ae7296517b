// The software compositor shows on screen what DirectComposition would.

#include "base/errors.h"
#include "capture/overlay.h"
#include "devhost/capture_clock.h"
#include "devhost/vertical_blank.h"
#include "platform/platform.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/graphics.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <dcomp.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using testing::pixelOf;
using testing::waitUntil;

constexpr RECT cover{300, 200, 700, 500};
constexpr POINT contentOffset{32, 16};
constexpr int contentWidth = 100;
constexpr int contentHeight = 50;
constexpr int contentScale = 2;

COLORREF contentColour(int x, int y)
{
    return RGB(x * 2, y * 4, 0x80);
}

// A window like the overlay: a layered popup whose class paints it black.
HWND createOverlayWindow(DWORD extendedStyle = 0)
{
    static const ATOM windowClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        description.lpszClassName = L"OrvalinTestOverlay";
        return RegisterClassW(&description);
    }();
    const HWND window = checkWin32(CreateWindowExW(
        WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_TOPMOST | extendedStyle,
        MAKEINTATOM(windowClass), L"", WS_POPUP, cover.left, cover.top, cover.right - cover.left,
        cover.bottom - cover.top, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
    checkWin32(SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA));
    return window;
}

class Compositor : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = createOverlayWindow();
        checkHresult(platform::table().dcompositionCreateDevice(device.dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                                                reinterpret_cast<void**>(composition.GetAddressOf())));
    }
    void TearDown() override { DestroyWindow(window); }

    ComPtr<IDXGISwapChain1> createSwapChain(UINT width, UINT height)
    {
        const DXGI_SWAP_CHAIN_DESC1 description = overlaySwapChainDescription(width, height);
        ComPtr<IDXGISwapChain1> swapChain;
        checkHresult(platform::table().createSwapChainForComposition(device.dxgiFactory.Get(), device.device.Get(),
                                                                     &description, nullptr, &swapChain));
        return swapChain;
    }

    // Writes the pixels into the swap chain's buffer and presents it.
    void present(IDXGISwapChain1* swapChain, const std::vector<uint32_t>& pixels, UINT width)
    {
        ComPtr<ID3D11Texture2D> buffer;
        checkHresult(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)));
        device.context->UpdateSubresource(buffer.Get(), 0, nullptr, pixels.data(), width * 4, 0);
        checkHresult(swapChain->Present(1, 0));
    }

    testing::StandInsInstalled standIns;
    Device device = createDevice();
    HWND window = nullptr;
    ComPtr<IDCompositionDevice> composition;
};

std::vector<uint32_t> contentPixels(COLORREF (*colour)(int, int))
{
    std::vector<uint32_t> pixels;
    for (int y = 0; y < contentHeight; ++y) {
        for (int x = 0; x < contentWidth; ++x) {
            pixels.push_back(0xFF000000u | pixelOf(colour(x, y)));
        }
    }
    return pixels;
}

// The screen pixel that shows content texel (x, y).
POINT screenPointOf(int x, int y)
{
    return {cover.left + contentOffset.x + x * contentScale, cover.top + contentOffset.y + y * contentScale};
}

bool screenShows(POINT point, COLORREF colour)
{
    return testing::screenshot(RECT{point.x, point.y, point.x + 1, point.y + 1}).at(0, 0) == pixelOf(colour);
}

TEST_F(Compositor, ShowsAScaledBackdropAndOffsetScaledContentOnScreen)
{
    ComPtr<IDCompositionTarget> target;
    checkHresult(composition->CreateTargetForHwnd(window, TRUE, &target));
    ComPtr<IDCompositionVisual> backdrop;
    ComPtr<IDCompositionVisual> content;
    checkHresult(composition->CreateVisual(&backdrop));
    checkHresult(composition->CreateVisual(&content));
    checkHresult(backdrop->AddVisual(content.Get(), TRUE, nullptr));
    checkHresult(target->SetRoot(backdrop.Get()));

    const ComPtr<IDXGISwapChain1> black = createSwapChain(1, 1);
    present(black.Get(), {0xFF000000u}, 1);
    checkHresult(backdrop->SetContent(black.Get()));
    const float coverWidth = static_cast<float>(cover.right - cover.left);
    const float coverHeight = static_cast<float>(cover.bottom - cover.top);
    checkHresult(backdrop->SetTransform(D2D1_MATRIX_3X2_F{{{coverWidth, 0, 0, coverHeight, 0, 0}}}));

    const ComPtr<IDXGISwapChain1> swapChain = createSwapChain(contentWidth, contentHeight);
    present(swapChain.Get(), contentPixels(contentColour), contentWidth);
    checkHresult(content->SetContent(swapChain.Get()));
    // A child's transform applies inside its parent's: divided by the backdrop's scale.
    checkHresult(content->SetTransform(D2D1_MATRIX_3X2_F{
        {{static_cast<float>(contentScale) / coverWidth, 0, 0, static_cast<float>(contentScale) / coverHeight,
          static_cast<float>(contentOffset.x) / coverWidth, static_cast<float>(contentOffset.y) / coverHeight}}}));
    checkHresult(composition->Commit());
    ShowWindow(window, SW_SHOWNOACTIVATE);

    struct Expected {
        const char* name;
        POINT point;
        COLORREF colour;
    };
    const POINT last = screenPointOf(contentWidth - 1, contentHeight - 1);
    const Expected expected[] = {
        {"backdrop top-left", {cover.left, cover.top}, RGB(0, 0, 0)},
        {"backdrop bottom-right", {cover.right - 1, cover.bottom - 1}, RGB(0, 0, 0)},
        {"left of the content", {cover.left + contentOffset.x - 1, cover.top + contentOffset.y}, RGB(0, 0, 0)},
        {"below the content", {last.x, last.y + contentScale}, RGB(0, 0, 0)},
        {"first texel", screenPointOf(0, 0), contentColour(0, 0)},
        {"first texel, scaled", {screenPointOf(0, 0).x + 1, screenPointOf(0, 0).y + 1}, contentColour(0, 0)},
        {"inner texel", screenPointOf(37, 21), contentColour(37, 21)},
        {"last texel, scaled", {last.x + 1, last.y + 1}, contentColour(contentWidth - 1, contentHeight - 1)},
    };
    const auto showsAll = [&] {
        for (const Expected& e : expected) {
            if (!screenShows(e.point, e.colour)) {
                return false;
            }
        }
        return true;
    };
    EXPECT_TRUE(waitUntil(showsAll));
    for (const Expected& e : expected) {
        EXPECT_TRUE(screenShows(e.point, e.colour)) << e.name;
    }

    // The class's black background does not wipe the composition when the window is
    // shown again or exposed.
    ShowWindow(window, SW_HIDE);
    ASSERT_TRUE(waitUntil([&] { return !screenShows(screenPointOf(37, 21), contentColour(37, 21)); }));
    ShowWindow(window, SW_SHOWNOACTIVATE);
    InvalidateRect(window, nullptr, TRUE);
    EXPECT_TRUE(waitUntil(showsAll));

    // A present alone changes what the screen shows.
    present(swapChain.Get(), contentPixels([](int, int) { return RGB(250, 10, 10); }), contentWidth);
    EXPECT_TRUE(waitUntil([&] { return screenShows(screenPointOf(37, 21), RGB(250, 10, 10)); }));
}

// What lies below a premultiplied swap chain shows through it: the window's own
// redirection surface (its class background), or where it has none the screen beneath it.
TEST_F(Compositor, ComposesPremultipliedContentOverWhatLiesBelowIt)
{
    static const ATOM beneathClass = [] {
        WNDCLASSW description{};
        description.lpfnWndProc = DefWindowProcW;
        description.hInstance = GetModuleHandleW(nullptr);
        description.hbrBackground = CreateSolidBrush(RGB(200, 0, 0));
        description.lpszClassName = L"OrvalinTestBeneath";
        return RegisterClassW(&description);
    }();
    const HWND beneath = checkWin32(CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_TOOLWINDOW, MAKEINTATOM(beneathClass), L"",
                                                    WS_POPUP | WS_VISIBLE, cover.left, cover.top,
                                                    cover.right - cover.left, cover.bottom - cover.top, nullptr,
                                                    nullptr, GetModuleHandleW(nullptr), nullptr));
    constexpr int column = 20;
    const struct {
        const char* name;
        DWORD extendedStyle;
        COLORREF transparent, half, opaque, outside;
    } cases[] = {
        {"redirected", 0, RGB(0, 0, 0), RGB(0, 0, 128), RGB(0, 0, 255), RGB(0, 0, 0)},
        {"no redirection surface", WS_EX_NOREDIRECTIONBITMAP, RGB(200, 0, 0), RGB(100, 0, 128), RGB(0, 0, 255),
         RGB(200, 0, 0)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const HWND shown = createOverlayWindow(c.extendedStyle);
        ComPtr<IDCompositionTarget> target;
        ComPtr<IDCompositionVisual> root;
        checkHresult(composition->CreateTargetForHwnd(shown, TRUE, &target));
        checkHresult(composition->CreateVisual(&root));
        checkHresult(target->SetRoot(root.Get()));
        DXGI_SWAP_CHAIN_DESC1 description = overlaySwapChainDescription(3, 1);
        description.AlphaMode = DXGI_ALPHA_MODE_PREMULTIPLIED;
        ComPtr<IDXGISwapChain1> swapChain;
        checkHresult(platform::table().createSwapChainForComposition(device.dxgiFactory.Get(), device.device.Get(),
                                                                     &description, nullptr, &swapChain));
        // Transparent, blue at half coverage, opaque blue: premultiplied BGRA.
        present(swapChain.Get(), {0x00000000u, 0x80000080u, 0xFF0000FFu}, 3);
        checkHresult(root->SetContent(swapChain.Get()));
        checkHresult(root->SetTransform(D2D1_MATRIX_3X2_F{{{column, 0, 0, column, 0, 0}}}));
        checkHresult(composition->Commit());
        ShowWindow(shown, SW_SHOWNOACTIVATE);

        const struct {
            POINT point;
            COLORREF colour;
        } expected[] = {
            {{cover.left + 5, cover.top + 5}, c.transparent},
            {{cover.left + column + 5, cover.top + 5}, c.half},
            {{cover.left + 2 * column + 5, cover.top + 5}, c.opaque},
            {{cover.left + 5, cover.top + column + 5}, c.outside},
        };
        const auto showsAll = [&] {
            return std::ranges::all_of(expected, [](const auto& e) { return screenShows(e.point, e.colour); });
        };
        EXPECT_TRUE(waitUntil(showsAll));
        for (const auto& e : expected) {
            EXPECT_EQ(testing::screenshot(RECT{e.point.x, e.point.y, e.point.x + 1, e.point.y + 1}).at(0, 0),
                      pixelOf(e.colour))
                << "at (" << e.point.x << "," << e.point.y << ")";
        }
        target.Reset();
        DestroyWindow(shown);
    }
    DestroyWindow(beneath);
}

TEST_F(Compositor, PresentReturnsAfterTheNextVerticalBlank)
{
    const ComPtr<IDXGISwapChain1> swapChain = createSwapChain(4, 4);
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    for (int i = 0; i < 3; ++i) {
        const int64_t before = devhost::counterNow();
        checkHresult(swapChain->Present(1, 0));
        const int64_t blank = (before * devhost::refreshRate / frequency.QuadPart + 1) * frequency.QuadPart
            / devhost::refreshRate;
        EXPECT_GE(devhost::counterNow(), blank);
    }
}

// At every blank the clock's own thread reads what the window shows; each present must
// be there at the blank it waited for, not only some time after it.
TEST_F(Compositor, APresentIsShownAtTheBlankItWaitedFor)
{
    ComPtr<IDCompositionTarget> target;
    ComPtr<IDCompositionVisual> root;
    checkHresult(composition->CreateTargetForHwnd(window, TRUE, &target));
    checkHresult(composition->CreateVisual(&root));
    checkHresult(target->SetRoot(root.Get()));
    const UINT width = cover.right - cover.left;
    const UINT height = cover.bottom - cover.top;
    const ComPtr<IDXGISwapChain1> swapChain = createSwapChain(width, height);
    checkHresult(root->SetContent(swapChain.Get()));
    checkHresult(composition->Commit());
    ShowWindow(window, SW_SHOWNOACTIVATE);

    struct Reading {
        int64_t blank;
        COLORREF colour;
    };
    struct Readings {
        std::mutex mutex;
        std::vector<Reading> taken;
        std::atomic<bool> done{false};
    };
    const auto readings = std::make_shared<Readings>();
    devhost::runAtEveryVerticalBlank([readings, shown = window](int64_t blank) {
        const HDC dc = GetDC(shown);
        const COLORREF colour = GetPixel(dc, 10, 10);
        ReleaseDC(shown, dc);
        const std::lock_guard lock(readings->mutex);
        readings->taken.push_back({blank, colour});
        return !readings->done.load();
    });
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const int64_t interval = frequency.QuadPart / devhost::refreshRate + 1;
    const COLORREF colours[] = {RGB(200, 30, 30), RGB(30, 200, 30), RGB(30, 30, 200)};
    for (const COLORREF colour : colours) {
        SCOPED_TRACE(colour);
        present(swapChain.Get(), std::vector<uint32_t>(width * height, 0xFF000000u | pixelOf(colour)), width);
        // Present has returned after the blank it waited for, which is the last one by now.
        const int64_t waitedFor = devhost::verticalBlankAfter(devhost::counterNow() - interval);
        ASSERT_TRUE(waitUntil([&] {
            const std::lock_guard lock(readings->mutex);
            return std::ranges::count_if(readings->taken, [&](const Reading& r) { return r.blank >= waitedFor; }) > 0;
        }));
        const std::lock_guard lock(readings->mutex);
        for (const Reading& reading : readings->taken) {
            if (reading.blank >= waitedFor) {
                EXPECT_EQ(reading.colour, colour) << "at the blank " << (reading.blank - waitedFor) / interval
                                                  << " after the one waited for";
            }
        }
        readings->taken.clear();
    }
    readings->done = true;
}

TEST_F(Compositor, AWindowTakesOneTargetPerLayer)
{
    ComPtr<IDCompositionTarget> topmost;
    ComPtr<IDCompositionTarget> again;
    ComPtr<IDCompositionTarget> below;
    checkHresult(composition->CreateTargetForHwnd(window, TRUE, &topmost));
    EXPECT_EQ(composition->CreateTargetForHwnd(window, TRUE, &again), static_cast<HRESULT>(0x88980800));
    EXPECT_EQ(composition->CreateTargetForHwnd(window, FALSE, &below), S_OK);
}

} // namespace
} // namespace orvalin
