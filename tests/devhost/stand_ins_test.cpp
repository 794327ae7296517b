#include "devhost/devhost.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

namespace orvalin {
namespace {

TEST(StandIns, ProcessDpiAwarenessItAlreadyHasIsAccepted)
{
    EXPECT_TRUE(devhost::setProcessDpiAwarenessContext(DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2));
    EXPECT_EQ(GetAwarenessFromDpiAwarenessContext(GetThreadDpiAwarenessContext()), DPI_AWARENESS_PER_MONITOR_AWARE);
}

TEST(StandIns, ExtendedFrameBoundsAreTheWindowRectangle)
{
    const HWND window = CreateWindowExW(0, L"STATIC", L"", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 30, 40, 300, 200,
                                        nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(window, nullptr);
    RECT expected{};
    GetWindowRect(window, &expected);
    RECT bounds{};
    EXPECT_EQ(devhost::dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)), S_OK);
    EXPECT_TRUE(EqualRect(&bounds, &expected));
    EXPECT_EQ(devhost::dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, 4), E_INVALIDARG);
    DestroyWindow(window);
    EXPECT_LT(devhost::dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds, sizeof(bounds)), 0);
}

TEST(StandIns, ReplaceOnlyTheirOwnEntries)
{
    const platform::Table standIns = devhost::standInTable();
    const platform::Table& system = platform::systemTable();
    EXPECT_EQ(standIns.setProcessDpiAwarenessContext, &devhost::setProcessDpiAwarenessContext);
    EXPECT_EQ(standIns.dwmGetWindowAttribute, &devhost::dwmGetWindowAttribute);
    EXPECT_EQ(standIns.setWindowDisplayAffinity, &devhost::setWindowDisplayAffinity);
    EXPECT_EQ(standIns.roGetActivationFactory, &devhost::roGetActivationFactory);
    EXPECT_EQ(standIns.setWinEventHook, system.setWinEventHook);
}

} // namespace
} // namespace orvalin
