#pragma once

// What each page shows, item by item in the order drawn: the one table that the layout's
// hit test, the drawing's captions, the UI Automation tree, availability and the captions
// read. The Add window page is two views: its card, and the window list.

#include "desktop/state.h"

#include <cstdint>
#include <span>
#include <string_view>

namespace orvalin {

// What an element of the main window is, to a screen reader as to the table.
enum class Role : int32_t {
    Window,
    Navigation,   // the sidebar
    PageEntry,    // a sidebar entry that shows a page
    OverlayEntry, // the sidebar entry that switches the overlay
    Title,
    Subtitle,
    CardHeading,
    CardText,
    Button,
    Switch,
    Slider,
    Swatch,
    TargetsList,
    TargetItem,
    RemoveButton,
    WindowList,
    WindowItem,
    ShortcutsCaption,
    Shortcut, // item: the Shortcut
    Status,
};

enum class Availability {
    always,            // whenever its page shows
    withTargets,       // while the list has a row
    withSelectedEntry, // while an entry of the window list is selected
};

// A command, or a text of the page (noCommand).
struct PageItem {
    int32_t command; // a CommandId, or noCommand
    Role role;
    std::wstring_view caption; // a slider carries its switch row's; empty for the lists
    Availability availability = Availability::always;
};

// The current view's items; empty on a page that shows none.
std::span<const PageItem> pageItems(const DesktopState& state);

// The current view's item for the command, or null when it does not show it.
const PageItem* findPageItem(const DesktopState& state, int32_t command);

// The caption of the current view's text of that role; empty when it has none.
std::wstring_view pageText(const DesktopState& state, Role role);

} // namespace orvalin
