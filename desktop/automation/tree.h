#pragma once

// What a screen reader is shown of the main window: one element per item drawn on
// the current page, built on every call from the same layout as the drawing.

#include "desktop/automation/uia_api.h"
#include "desktop/page_items.h"
#include "desktop/state.h"

#include <d2d1.h>

#include <cstdint>
#include <string>
#include <vector>

namespace orvalin::automation {

// Who an element is, whatever the page shows now: a command or text of one page (or
// of every page), or a row by its window (and region). Never a pointer into the state.
struct ElementKey {
    Role role = Role::Window;
    int32_t item = -1; // the CommandId, or -1
    int32_t page = -1; // -1 for the window, the sidebar and the status line
    bool listMode = false;
    HWND window = nullptr;
    RECT region{};

    bool operator==(const ElementKey& other) const noexcept;
};

struct Element {
    ElementKey key;
    int32_t parent; // index in the tree; -1 for the window
    std::wstring name;
    CONTROLTYPEID controlType;
    D2D1_RECT_F rect; // DIPs of the client area
    std::wstring itemStatus;
};

// Parents before their children, siblings in the order drawn.
using Tree = std::vector<Element>;

Tree buildTree(const DesktopState& state);

// The index of the element with this key, or -1 when the page no longer shows it.
int32_t find(const Tree& tree, const ElementKey& key);

// The element that has the keyboard focus, or -1 while the window has not.
int32_t focusedElement(const DesktopState& state, const Tree& tree);

// The deepest element under a client point in DIPs, or -1.
int32_t elementAt(const DesktopState& state, const Tree& tree, D2D1_POINT_2F point);

// The command whose availability decides whether the element can be used, or -1 for
// the window, the sidebar list and texts.
int32_t commandOf(const ElementKey& key);

// The row an element stands for; null or -1 when it is gone.
Target* targetOf(const DesktopState& state, const ElementKey& key);
int32_t candidateOf(const DesktopState& state, const ElementKey& key);

} // namespace orvalin::automation
