#pragma once

// The real main window (its class, procedure and state) in this process, shown at the
// default client size, with its pixels at hand.

#include "desktop/main_window.h"
#include "desktop/state.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/support/window_image.h"

#include <gtest/gtest.h>

#include <memory>

namespace orvalin::testing {

class MainWindowFixture : public ::testing::Test {
public:
    explicit MainWindowFixture(WorkerEntry entry = runUntilStopped);
    ~MainWindowFixture() override;

    void SetUp() override;

    // Paints what is pending and reads the client area back.
    Image draw() const;

    // Window messages with a client position in pixels (96 DPI: pixels are DIPs).
    LRESULT send(UINT message, WPARAM wParam = 0, LPARAM lParam = 0) const;
    void click(int x, int y) const;
    void press(int x, int y) const;
    void release(int x, int y) const;
    void moveTo(int x, int y) const;
    void key(WPARAM virtualKey) const;

    // Brings the window to the front with the keyboard focus.
    void focus() const;

    // A region target as the list holds it, not yet started.
    Target& addRegionTarget(const wchar_t* name, RECT region = {10, 10, 50, 50});

    std::unique_ptr<DesktopState> state;
    HWND window = nullptr;
};

} // namespace orvalin::testing
