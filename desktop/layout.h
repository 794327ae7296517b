#pragma once

// Every rectangle of the main window, computed from the client size, the DPI and
// the view state, in device-independent pixels; and what lies under a point.

#include "desktop/commands.h"
#include "desktop/state.h"

#include <d2d1.h>

#include <array>
#include <cstdint>

namespace orvalin {

struct Layout {
    D2D1_RECT_F listArea;          // the targets list, or the window list's frame
    D2D1_RECT_F candidateRowsArea; // the rows of the window list inside its frame
    D2D1_RECT_F statusArea;
    D2D1_RECT_F headerArea;
    D2D1_RECT_F sidebarArea;
    D2D1_RECT_F cardArea;
    D2D1_RECT_F cardIconArea;
    D2D1_RECT_F cardTitleArea;
    D2D1_RECT_F cardTextArea;
    std::array<D2D1_RECT_F, commandCount> commandRects; // the list rows are hit separately
    D2D1_RECT_F shortcutsCaptionArea;                    // Settings page
    std::array<D2D1_RECT_F, shortcutCount> shortcutRows; // by Shortcut: name, what it does, whether active
};

inline constexpr float collapsedSidebarWidth = 50.0f;
inline constexpr float expandedSidebarWidth = 172.0f;
inline constexpr float minimumClientWidth = 604.0f;
inline constexpr float minimumClientHeight = 386.0f;
inline constexpr float targetRowPitch = 65.0f;
inline constexpr float targetRowHeight = 60.0f;
inline constexpr float candidateRowPitch = 29.0f;

// The main window's client size in DIPs.
D2D1_SIZE_F clientSizeInDips(const DesktopState& state);

Layout computeLayout(const DesktopState& state);
Layout computeLayout(const ViewState& view, D2D1_SIZE_F client);

// Where the line under the page title is drawn; empty on the card pages.
D2D1_RECT_F subtitleArea(const DesktopState& state, const Layout& layout);

// A pointer position of a window message, in DIPs.
D2D1_POINT_2F toDips(const DesktopState& state, LPARAM position);

// Right and bottom edges excluded.
bool rectContains(const D2D1_RECT_F& rect, D2D1_POINT_2F point);

// The command under the point, or noCommand; availability is the caller's question.
int32_t hitTest(const DesktopState& state, D2D1_POINT_2F point);

struct TargetRowHit {
    Target* target;
    bool onRemove;
};

// Only a row's right-hand part (its switch and remove button) responds.
TargetRowHit hitTargetRow(const DesktopState& state, D2D1_POINT_2F point);

// An index into the candidates, or -1.
int32_t hitCandidateRow(const DesktopState& state, D2D1_POINT_2F point);

// The rectangle of the k-th visible target row, counted from the first visible row.
D2D1_RECT_F targetRowRect(const DesktopState& state, int32_t k);

// The part of the k-th visible target row that removes it.
D2D1_RECT_F removeButtonRect(const DesktopState& state, int32_t k);

// The box drawn for the k-th visible row of the window list.
D2D1_RECT_F candidateRowRect(const DesktopState& state, int32_t k);

int32_t visibleTargetRows(const DesktopState& state);
int32_t visibleCandidateRows(const DesktopState& state);
int32_t maxTargetScroll(const DesktopState& state);
int32_t maxCandidateScroll(const DesktopState& state);

} // namespace orvalin
