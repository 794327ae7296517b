#pragma once

// The program's main window as a user drives it: real clicks and drags at the places
// its own layout gives, and its drawing read back. The sidebar is pinned open so that
// every place stays where the layout says.

#include "desktop/commands.h"
#include "desktop/state.h"

#include <windows.h>

#include <optional>
#include <vector>

namespace orvalin::soak {

class MainWindowDriver {
public:
    // Sizes the window so that `rows` target rows show without scrolling, and pins the sidebar.
    MainWindowDriver(HWND window, int rows);

    HWND window() const noexcept { return window_; }

    void goTo(Page page);
    // The page the last click on the sidebar asked for.
    Page page() const noexcept { return static_cast<Page>(layoutView_.page); }
    // The command on the current page; false when the page has no such place.
    bool click(CommandId id);
    // The same for a button, pressed once it is drawn hovered.
    bool clickButton(CommandId id);
    // Returns the value the release point gives the slider.
    int dragSlider(CommandId slider, float fromFraction, float toFraction);

    // On the Effects page: its switches and levels as drawn (the tint colour is not read),
    // or nullopt when a switch or knob is not seen where the layout puts it.
    std::optional<EffectValues> effectsShown() const;

    // The overlay switch as the sidebar shows it.
    bool overlayOn() const;

    // Target row k (from the top): its switch state, or nullopt when there is no row.
    std::optional<bool> rowSwitch(int k) const;
    // Every row's switch state, top down, from one reading of the window.
    std::vector<bool> rowSwitches() const;
    int rowCount() const;
    void clickRowSwitch(int k);
    void clickRowRemove(int k);

    // On the Targets page: true once every input sent so far has been handled, false
    // when that is not seen within a bound. A window that answers may still have clicks
    // queued, since sent messages go before input.
    bool inputHandled();

    // How long the window took to answer, or nullopt when it did not within the bound.
    std::optional<DWORD> answerTime(DWORD boundMs) const;

private:
    D2D1_RECT_F rectOf(CommandId id) const;
    void clickClient(POINT client);
    POINT rowPoint(int k, float fromRight) const;

    HWND window_;
    int clientHeight_;
    POINT lastClick_{-1, -1};
    ULONGLONG lastClickTick_ = 0;
    ViewState layoutView_; // the window's view as the driver has led it, for its layout
};

} // namespace orvalin::soak
