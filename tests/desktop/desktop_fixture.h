#pragma once

// A desktop state with a main window of the default client size, for the operations
// that lay out, repaint, or destroy the main window.

#include "desktop/state.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvalin::testing {

inline constexpr SIZE defaultClient{700, 430};

// A plain popup of the given client size at 96 DPI; destroyed with the fixture
// unless the code under test destroyed it first.
class TestMainWindow {
public:
    explicit TestMainWindow(SIZE client = defaultClient)
        : handle_(CreateWindowExW(0, L"STATIC", L"Orvalin", WS_POPUP, 0, 0, client.cx, client.cy, nullptr,
                                  nullptr, nullptr, nullptr))
    {
    }
    ~TestMainWindow() { DestroyWindow(handle_); }
    TestMainWindow(const TestMainWindow&) = delete;
    TestMainWindow& operator=(const TestMainWindow&) = delete;

    HWND handle() const noexcept { return handle_; }
    void resize(SIZE client) const
    {
        SetWindowPos(handle_, nullptr, 0, 0, client.cx, client.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

private:
    HWND handle_;
};

inline void runUntilStopped(const Target&, HANDLE stopEvent, HANDLE, HANDLE, EffectSettings&, HWND)
{
    WaitForSingleObject(stopEvent, INFINITE);
}

class DesktopFixture : public ::testing::Test {
protected:
    explicit DesktopFixture(WorkerEntry entry = runUntilStopped)
        : state(std::make_unique<DesktopState>(GetModuleHandleW(nullptr), entry))
    {
        state->mainWindow = mainWindow.handle();
    }

    // A region target as the list holds it, not yet started.
    Target& addRegionTarget(const wchar_t* name, RECT region = {10, 10, 50, 50})
    {
        auto target = std::make_unique<Target>();
        target->name = name;
        target->region = region;
        state->targets.push_back(std::move(target));
        return *state->targets.back();
    }

    TestMainWindow mainWindow;
    std::unique_ptr<DesktopState> state;
};

} // namespace orvalin::testing
