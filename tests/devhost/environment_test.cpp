// The test display and prefix are what the rest of the tests rely on.

#include "base/errors.h"
#include "devhost/bitmap_info.h"
#include "tests/support/monitor_layout.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <d2d1.h>
#include <dwrite.h>
#include <wrl/client.h>

#include <atomic>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

TEST(TestEnvironment, ShowsTwoMonitors)
{
    EXPECT_EQ(GetSystemMetrics(SM_CMONITORS), 2);
    std::vector<RECT> monitors;
    EnumDisplayMonitors(
        nullptr, nullptr,
        [](HMONITOR monitor, HDC, RECT*, LPARAM found) -> BOOL {
            MONITORINFO info{};
            info.cbSize = sizeof(info);
            GetMonitorInfoW(monitor, &info);
            reinterpret_cast<std::vector<RECT>*>(found)->push_back(info.rcMonitor);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&monitors));
    ASSERT_EQ(monitors.size(), 2u);
    EXPECT_NE(monitors[0].left, monitors[1].left); // side by side, not mirrored
}

std::atomic<int> displayChanges{0};

LRESULT CALLBACK countDisplayChanges(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DISPLAYCHANGE) {
        ++displayChanges;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

class MonitorLayoutChange : public ::testing::Test {
protected:
    void TearDown() override
    {
        DestroyWindow(window);
        EXPECT_TRUE(testing::restoreUsualMonitors());
    }

    HWND window = nullptr;
};

// Windows tells every top-level window, a hidden one too, that the layout changed; Wine
// does not, so the test display's window manager does.
TEST_F(MonitorLayoutChange, IsAnnouncedToEveryTopLevelWindow)
{
    WNDCLASSW description{};
    description.lpfnWndProc = countDisplayChanges;
    description.hInstance = GetModuleHandleW(nullptr);
    description.lpszClassName = L"OrvalinTestDisplayChanges";
    RegisterClassW(&description);
    window = CreateWindowExW(WS_EX_TOOLWINDOW, description.lpszClassName, L"", WS_POPUP, 0, 0, 10, 10, nullptr,
                             nullptr, description.hInstance, nullptr);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(testing::setMonitorLayout({testing::usualMonitors.front()}));
    EXPECT_TRUE(testing::waitUntil([] { return displayChanges.load() == 1; }));
    ASSERT_TRUE(testing::setMonitorLayout(testing::usualMonitors));
    EXPECT_TRUE(testing::waitUntil([] { return displayChanges.load() == 2; }));
}

class SegoeUi : public ::testing::Test {
protected:
    void SetUp() override
    {
        checkHresult(DWriteCreateFactory(DWRITE_FACTORY_TYPE_SHARED, __uuidof(IDWriteFactory),
                                         reinterpret_cast<IUnknown**>(writeFactory.GetAddressOf())));
    }
    ComPtr<IDWriteFactory> writeFactory;
};

TEST_F(SegoeUi, FamilyHasRegularAndSemiboldFaces)
{
    ComPtr<IDWriteFontCollection> fonts;
    checkHresult(writeFactory->GetSystemFontCollection(&fonts));
    UINT32 index = 0;
    BOOL exists = FALSE;
    checkHresult(fonts->FindFamilyName(L"Segoe UI", &index, &exists));
    ASSERT_TRUE(exists);
    ComPtr<IDWriteFontFamily> family;
    checkHresult(fonts->GetFontFamily(index, &family));
    for (const DWRITE_FONT_WEIGHT weight : {DWRITE_FONT_WEIGHT_REGULAR, DWRITE_FONT_WEIGHT_SEMI_BOLD}) {
        SCOPED_TRACE(weight);
        ComPtr<IDWriteFont> font;
        checkHresult(family->GetFirstMatchingFont(weight, DWRITE_FONT_STRETCH_NORMAL,
                                                  DWRITE_FONT_STYLE_NORMAL, &font));
        EXPECT_EQ(font->GetWeight(), weight);
        EXPECT_EQ(font->GetSimulations(), DWRITE_FONT_SIMULATIONS_NONE);
    }
}

// Dark pixels that DirectWrite drew with the family into a white bitmap.
int darkPixelsOfText(IDWriteFactory* writeFactory, DWRITE_FONT_WEIGHT weight)
{
    constexpr int width = 200;
    constexpr int height = 40;
    const BITMAPINFO info = devhost::topDownBitmapInfo(width, height);
    void* bits = nullptr;
    const HDC dc = CreateCompatibleDC(nullptr);
    const HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    const HGDIOBJ previous = SelectObject(dc, bitmap);

    ComPtr<ID2D1Factory> d2d;
    checkHresult(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, d2d.GetAddressOf()));
    const D2D1_RENDER_TARGET_PROPERTIES properties = D2D1::RenderTargetProperties(
        D2D1_RENDER_TARGET_TYPE_DEFAULT,
        D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_IGNORE));
    ComPtr<ID2D1DCRenderTarget> target;
    checkHresult(d2d->CreateDCRenderTarget(&properties, &target));
    const RECT bounds{0, 0, width, height};
    checkHresult(target->BindDC(dc, &bounds));
    ComPtr<IDWriteTextFormat> format;
    checkHresult(writeFactory->CreateTextFormat(L"Segoe UI", nullptr, weight, DWRITE_FONT_STYLE_NORMAL,
                                                DWRITE_FONT_STRETCH_NORMAL, 20.0f, L"", &format));
    ComPtr<ID2D1SolidColorBrush> brush;
    checkHresult(target->CreateSolidColorBrush(D2D1::ColorF(0, 0, 0), &brush));
    target->BeginDraw();
    target->Clear(D2D1::ColorF(1, 1, 1));
    target->DrawText(L"Orvalin", 7, format.Get(), D2D1::RectF(4, 4, width, height), brush.Get());
    checkHresult(target->EndDraw());

    int dark = 0;
    const auto* pixels = static_cast<const DWORD*>(bits);
    for (int i = 0; i < width * height; ++i) {
        dark += (pixels[i] & 0xFF) < 128 ? 1 : 0;
    }
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return dark;
}

TEST_F(SegoeUi, DrawsText)
{
    const int regular = darkPixelsOfText(writeFactory.Get(), DWRITE_FONT_WEIGHT_REGULAR);
    const int semibold = darkPixelsOfText(writeFactory.Get(), DWRITE_FONT_WEIGHT_SEMI_BOLD);
    EXPECT_GT(regular, 50);
    EXPECT_GT(semibold, regular); // the heavier face is really used
}

} // namespace
} // namespace orvalin
