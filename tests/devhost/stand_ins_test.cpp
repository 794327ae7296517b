#include "capture/winrt_capture.h"
#include "devhost/devhost.h"
#include "devhost/virtual_desktops.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <dwmapi.h>
#include <shobjidl.h>
#include <wrl/client.h>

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

TEST(StandIns, ActivationOfOtherClassesIsLeftToTheSystem)
{
    const winrt::HStringReference name(L"Windows.Data.Json.JsonObject");
    void* standIn = nullptr;
    void* system = nullptr;
    EXPECT_EQ(devhost::roGetActivationFactory(name.get(), __uuidof(IInspectable), &standIn),
              platform::systemTable().roGetActivationFactory(name.get(), __uuidof(IInspectable), &system));
    for (void* factory : {standIn, system}) {
        if (factory) {
            static_cast<IUnknown*>(factory)->Release();
        }
    }
}

// Wine answers a thread's read of a key from what it read last, for 50 ms, unless its
// own process sent input meanwhile.
TEST(StandIns, AKeyAnotherProgramPressedReadsDownAtOnce)
{
    const testing::HelperWindow other;
    constexpr int key = 0x88; // unassigned: no program acts on it, and the display has no key for it
    for (int press = 0; press < 5; ++press) {
        SCOPED_TRACE(press);
        EXPECT_FALSE(devhost::getAsyncKeyState(key) & 0x8000);
        other.sendKey(key, true);
        EXPECT_TRUE(devhost::getAsyncKeyState(key) & 0x8000);
        other.sendKey(key, false);
    }
    EXPECT_FALSE(devhost::getAsyncKeyState(key) & 0x8000);
}

TEST(StandIns, DisplayAffinityIsKeptPerWindowOfThisProcess)
{
    const HWND first = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const HWND second = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    ASSERT_TRUE(first && second);
    for (const DWORD affinity : {DWORD{WDA_EXCLUDEFROMCAPTURE}, DWORD{WDA_MONITOR}, DWORD{WDA_NONE}}) {
        SCOPED_TRACE(affinity);
        ASSERT_TRUE(devhost::setWindowDisplayAffinity(first, affinity));
        DWORD value = 0xFF;
        EXPECT_TRUE(devhost::getWindowDisplayAffinity(first, &value));
        EXPECT_EQ(value, affinity);
        EXPECT_TRUE(devhost::getWindowDisplayAffinity(second, &value));
        EXPECT_EQ(value, DWORD{WDA_NONE});
    }

    const HWND desktop = GetDesktopWindow(); // a window of another process
    DestroyWindow(second);
    struct Refusal {
        const char* name;
        HWND window;
        DWORD affinity;
        DWORD error;
    };
    const Refusal refusals[] = {
        {"destroyed window", second, WDA_EXCLUDEFROMCAPTURE, ERROR_INVALID_WINDOW_HANDLE},
        {"another process", desktop, WDA_EXCLUDEFROMCAPTURE, ERROR_ACCESS_DENIED},
        {"unknown value", first, 0x7, ERROR_INVALID_PARAMETER},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.name);
        SetLastError(0);
        EXPECT_FALSE(devhost::setWindowDisplayAffinity(r.window, r.affinity));
        EXPECT_EQ(GetLastError(), r.error);
    }
    DestroyWindow(first);
}

DWORD cloakOf(HWND window)
{
    DWORD cloak = 0xFF;
    EXPECT_EQ(devhost::dwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloak, sizeof(cloak)), S_OK);
    return cloak;
}

GUID desktopOf(IVirtualDesktopManager* manager, HWND window)
{
    GUID desktop{};
    EXPECT_EQ(manager->GetWindowDesktopId(window, &desktop), S_OK);
    return desktop;
}

// A window is on the desktop that was current when it was made. Its own process moves it
// through the manager; the shell, as the user, moves any. The other desktop's windows
// read cloaked and are not on the screen.
TEST(StandIns, VirtualDesktopsCloakTheWindowsOfTheOtherDesktop)
{
    const testing::StandInsInstalled standIns; // and the first desktop current again afterwards
    Microsoft::WRL::ComPtr<IVirtualDesktopManager> manager;
    ASSERT_EQ(devhost::createVirtualDesktopManager(&manager), S_OK);
    const HWND own = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    const testing::HelperWindow other;
    const auto otherShown = [&] {
        return testing::showsPatternOnScreen(other.window(), {{5, 5}, {200, 150}, {400, 300}}, 1);
    };
    ASSERT_TRUE(testing::waitUntil(otherShown));
    EXPECT_EQ(cloakOf(own), 0u);
    EXPECT_EQ(desktopOf(manager.Get(), other.window()), devhost::virtualDesktopId(0));

    EXPECT_EQ(manager->MoveWindowToDesktop(other.window(), devhost::virtualDesktopId(1)), E_ACCESSDENIED);
    EXPECT_EQ(manager->MoveWindowToDesktop(own, GUID{}), E_INVALIDARG);
    EXPECT_EQ(manager->MoveWindowToDesktop(own, devhost::virtualDesktopId(1)), S_OK);
    EXPECT_EQ(cloakOf(own), DWORD{DWM_CLOAKED_SHELL});
    EXPECT_EQ(desktopOf(manager.Get(), own), devhost::virtualDesktopId(1));
    BOOL onCurrent = TRUE;
    EXPECT_EQ(manager->IsWindowOnCurrentVirtualDesktop(own, &onCurrent), S_OK);
    EXPECT_FALSE(onCurrent);

    devhost::switchToVirtualDesktop(1);
    EXPECT_EQ(cloakOf(own), 0u);
    EXPECT_EQ(cloakOf(other.window()), DWORD{DWM_CLOAKED_SHELL});
    EXPECT_TRUE(testing::waitUntil([&] { return !otherShown(); }));
    const HWND later = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(desktopOf(manager.Get(), later), devhost::virtualDesktopId(1));

    devhost::moveToVirtualDesktop(other.window(), 1);
    EXPECT_EQ(cloakOf(other.window()), 0u);
    EXPECT_TRUE(testing::waitUntil(otherShown));
    DestroyWindow(later);
    DestroyWindow(own);
    GUID gone{};
    EXPECT_EQ(manager->GetWindowDesktopId(own, &gone), HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE));
}

} // namespace
} // namespace orvalin
