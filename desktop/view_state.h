#pragma once

// What the main window shows of the model and how: the page, the pointer's and the
// keyboard's place on it, the lists' scroll and selection, and the sidebar's animation.

#include <windows.h>

#include <array>
#include <cstdint>
#include <optional>

namespace orvalin {

enum Page : int32_t {
    TargetsPage = 0,
    AddWindowPage = 1,
    AddRegionPage = 2,
    EffectsPage = 3,
    OverlayPage = 4, // never shown: its sidebar entry switches the overlay
    SettingsPage = 5,
};

// The sidebar entries, in order.
inline constexpr std::array<Page, 6> pageIds{
    TargetsPage, AddWindowPage, AddRegionPage, EffectsPage, OverlayPage, SettingsPage};
inline constexpr std::array<const wchar_t*, 6> pageNames{
    L"Targets", L"Add window", L"Add region", L"Effects", L"Overlay", L"Settings"};

struct Target;

// A left-button press on the main window: the first half of a possible double click.
struct PointerPress {
    DWORD time = 0;           // message time
    POINT screen{};           // screen pixels
    HWND candidate = nullptr; // the window-list entry it landed on, or null
};

struct ViewState {
    int32_t page = TargetsPage;
    bool listMode = false; // the Add window page shows the window list
    int32_t focusedItem = 0;
    bool keyboardCues = false;
    int32_t hoveredItem = -1;
    int32_t pressedItem = -1;
    std::optional<PointerPress> lastPress; // the main window's latest left-button press
    int32_t wheelRemainder = 0;
    Target* selectedTarget = nullptr;
    Target* pressedTarget = nullptr;
    Target* hoveredTarget = nullptr;
    bool pressedOnRemove = false;
    bool hoveredOnRemove = false;
    int32_t targetScroll = 0; // among the targets not removed
    int32_t selectedCandidate = -1;
    int32_t candidateScroll = 0;
    bool sidebarPinned = false;
    bool pointerOverNavigation = false;
    float sidebarWidth = 50.0f;
    float sidebarWidthFrom = 50.0f;
    float sidebarWidthTo = 50.0f;
    uint64_t sidebarAnimationStart = 0;
    uint64_t collapseDeadline = 0;
    uint64_t hintDeadline = 0;
    int32_t hintItem = -1;
    bool hintVisible = false;
    bool animationTimerActive = false;
};

} // namespace orvalin
