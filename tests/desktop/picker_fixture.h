#pragma once

// The picker and preview windows in this process, with the stand-ins in force (the
// capture exclusion) and an owner that records what the picker tells it.

#include "desktop/state.h"
#include "tests/desktop/desktop_fixture.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace orvalin::testing {

// The two classes as start-up registers them.
void registerPickerClasses();

struct PickerMessage {
    UINT message;
    WPARAM wParam;
    RECT region;   // a copy, for RegionPickedMessage
    bool accepted; // it came through the picker's own send
};

// An invisible window that stands in for the main window as the picker's owner.
class RecordingOwner {
public:
    explicit RecordingOwner(DesktopState& state);
    ~RecordingOwner();
    RecordingOwner(const RecordingOwner&) = delete;
    RecordingOwner& operator=(const RecordingOwner&) = delete;

    HWND handle() const noexcept { return handle_; }
    std::vector<PickerMessage> messages;

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    DesktopState& state_;
    HWND handle_;
};

class PickerFixture : public ::testing::Test {
protected:
    PickerFixture();
    ~PickerFixture() override;

    // The picker's windows of this thread (open or not yet destroyed).
    static int pickerWindowCount();

    // Waits until no picker is open.
    bool waitUntilClosed() const;

    StandInsInstalled standIns;
    std::unique_ptr<DesktopState> state;
    RecordingOwner owner{*state};
};

// The real main window as the picker's owner.
class MainWindowWithPickers : public MainWindowFixture {
public:
    void SetUp() override;
    ~MainWindowWithPickers() override;

    StandInsInstalled standIns;
};

inline constexpr RECT helperRect{2000, 100, 2640, 580}; // on the second monitor

// A new window of another process takes the activation when it is ready; a picker
// opened before that would lose it at once, and a window list would lose its preview.
bool hasSettled(const HelperWindow& application);

// The next visible window below this one in z-order.
HWND visibleWindowBelow(HWND window);

} // namespace orvalin::testing
