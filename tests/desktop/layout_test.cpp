#include "desktop/layout.h"

#include "tests/desktop/desktop_fixture.h"

// D2D1_RECT_F lives in the global namespace, where gtest looks for these.
bool operator==(const D2D1_RECT_F& a, const D2D1_RECT_F& b)
{
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

void PrintTo(const D2D1_RECT_F& r, std::ostream* out)
{
    *out << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}

namespace orvalin::testing {
namespace {

using Layouts = DesktopFixture;

struct Expected {
    const char* what;
    Page page;
    bool listMode;
    D2D1_RECT_F Layout::*area; // or the command below
    int32_t command;
    D2D1_RECT_F rect;
};

D2D1_RECT_F rectOf(const Layout& layout, const Expected& e)
{
    return e.area ? layout.*(e.area) : layout.commandRects[e.command];
}

void expectRects(DesktopState& state, D2D1_SIZE_F client, const std::vector<Expected>& cases)
{
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.what);
        state.view.page = e.page;
        state.view.listMode = e.listMode;
        EXPECT_EQ(rectOf(computeLayout(state.view, client), e), e.rect);
    }
}

TEST_F(Layouts, DefaultSizeGivesTheWorkedValues)
{
    expectRects(*state, {700, 430}, {
        {"targets list", TargetsPage, false, &Layout::listArea, 0, {74, 84, 676, 307}},
        {"add window", TargetsPage, false, nullptr, AddWindow, {74, 319, 199, 351}},
        {"add region", TargetsPage, false, nullptr, AddRegion, {211, 319, 336, 351}},
        {"edit effects", TargetsPage, false, nullptr, EditEffects, {569, 365, 676, 397}},
        {"card icon", AddWindowPage, false, &Layout::cardIconArea, 0, {353, 98.5f, 397, 132.5f}},
        {"start picker", AddWindowPage, false, nullptr, StartPicker, {282, 234.5f, 468, 266.5f}},
        {"choose from list", AddWindowPage, false, nullptr, ChooseFromList, {282, 280.5f, 468, 312.5f}},
        {"cancel", AddWindowPage, false, nullptr, Cancel, {313, 347, 437, 379}},
        {"pick by title bar", AddWindowPage, true, nullptr, StartPicker, {74, 53, 198, 85}},
        {"add selected", AddWindowPage, true, nullptr, AddWindow, {558, 53, 676, 85}},
        {"region card has no list button", AddRegionPage, false, nullptr, ChooseFromList, {0, 0, 0, 0}},
        {"amber swatch", EffectsPage, false, nullptr, TintAmber, {78, 282, 142, 314}},
        {"blue swatch", EffectsPage, false, nullptr, TintBlue, {265, 282, 317, 314}},
        {"custom swatch", EffectsPage, false, nullptr, TintCustom, {552, 282, 676, 314}},
        {"reset effects", EffectsPage, false, nullptr, ResetEffects, {74, 332, 676, 364}},
        {"dimming slider", EffectsPage, false, nullptr, DimmingSlider, {74, 111, 628, 143}},
        {"settings card", SettingsPage, false, nullptr, AutoCollapse, {74, 81, 676, 157}},
        {"sidebar overlay entry", SettingsPage, false, nullptr, NavOverlay, {6, 200, 44, 238}},
        {"sidebar settings entry", SettingsPage, false, nullptr, NavSettings, {6, 378, 44, 416}},
        {"status line", TargetsPage, false, &Layout::statusArea, 0, {74, 401, 676, 425}},
    });
}

TEST_F(Layouts, MinimumSizeStillShowsTwoRows)
{
    mainWindow.resize({604, 386});
    expectRects(*state, {604, 386}, {
        {"targets list", TargetsPage, false, &Layout::listArea, 0, {74, 84, 580, 263}},
        {"edit effects", TargetsPage, false, nullptr, EditEffects, {473, 321, 580, 353}},
        {"reset effects", EffectsPage, false, nullptr, ResetEffects, {74, 312, 580, 344}},
    });
    state->view.page = TargetsPage;
    EXPECT_EQ(visibleTargetRows(*state), 2);
}

TEST_F(Layouts, DefaultSizeFitsThreeTargetsAndEightWindows)
{
    EXPECT_EQ(visibleTargetRows(*state), 3);
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    EXPECT_EQ(visibleCandidateRows(*state), 8);
}

TEST_F(Layouts, PinnedSidebarShiftsTheContent)
{
    const Layout collapsed = computeLayout(state->view, {700, 430});
    state->view.sidebarPinned = true;
    const Layout pinned = computeLayout(state->view, {700, 430});
    EXPECT_EQ(pinned.listArea.left - collapsed.listArea.left, 122);
    EXPECT_EQ(pinned.listArea.right, collapsed.listArea.right);
    EXPECT_EQ(pinned.commandRects[AddRegion].left - collapsed.commandRects[AddRegion].left, 122);
}

TEST_F(Layouts, EdgesOnTheRightAndBottomAreOutside)
{
    const D2D1_RECT_F rect{10, 20, 30, 40};
    EXPECT_TRUE(rectContains(rect, {10, 20}));
    EXPECT_TRUE(rectContains(rect, {29.9f, 39.9f}));
    EXPECT_FALSE(rectContains(rect, {30, 25}));
    EXPECT_FALSE(rectContains(rect, {15, 40}));
    EXPECT_FALSE(rectContains(rect, {9.9f, 25}));
}

TEST_F(Layouts, OnlyTheRightOfATargetRowResponds)
{
    state->overlayOn = false;
    Target& first = addRegionTarget(L"One");
    const float rowY = 84 + 30;
    EXPECT_EQ(hitTest(*state, {676 - 100, rowY}), TargetRow);
    EXPECT_EQ(hitTest(*state, {676 - 101, rowY}), noCommand) << "the row's name";
    EXPECT_EQ(hitTargetRow(*state, {676 - 38, rowY}).target, &first);
    EXPECT_TRUE(hitTargetRow(*state, {676 - 38, rowY}).onRemove);
    EXPECT_FALSE(hitTargetRow(*state, {676 - 39, rowY}).onRemove);
    EXPECT_EQ(hitTest(*state, {670, 84 + 62}), noCommand) << "the gap between rows";
    EXPECT_EQ(hitTest(*state, {670, 84 + 65 + 30}), noCommand) << "a row past the end of the list";
}

TEST_F(Layouts, FourTargetsMakeRoomForTheScrollBar)
{
    state->overlayOn = false;
    for (int i = 0; i < 3; ++i) {
        addRegionTarget(L"Region");
    }
    EXPECT_EQ(targetRowRect(*state, 0).right, 676);
    addRegionTarget(L"Region");
    EXPECT_EQ(targetRowRect(*state, 0).right, 669);
    EXPECT_EQ(hitTest(*state, {669 - 100, 84 + 30}), TargetRow);
    EXPECT_EQ(hitTest(*state, {670, 84 + 30}), noCommand);
}

TEST_F(Layouts, ExpandedSidebarCoversTheContent)
{
    state->overlayOn = false;
    addRegionTarget(L"Region");
    state->view.sidebarWidth = expandedSidebarWidth;
    EXPECT_EQ(hitTest(*state, {100, 110}), NavAddRegion);
    EXPECT_EQ(hitTest(*state, {100, 95}), noCommand) << "between entries, over the list";
}

TEST_F(Layouts, CandidateRowsAreFoundFromTheScroll)
{
    state->view.page = AddWindowPage;
    state->view.listMode = true;
    for (int i = 0; i < 10; ++i) {
        state->candidates.push_back({nullptr, L"Window"});
    }
    state->view.candidateScroll = 2;
    EXPECT_EQ(hitCandidateRow(*state, {200, 104 + 29 + 5}), 3);
    EXPECT_EQ(hitCandidateRow(*state, {200, 104 + 29 * 7 + 5}), 9);
    EXPECT_EQ(hitTest(*state, {78, 101}), WindowList) << "the list frame's margin";
    state->candidates.resize(4);
    EXPECT_EQ(hitCandidateRow(*state, {200, 104 + 29 * 2 + 5}), -1);
}

TEST_F(Layouts, ShortcutsAreListedBelowTheSettingsCard)
{
    state->view.page = SettingsPage;
    const Layout layout = computeLayout(state->view, {700, 430});
    EXPECT_EQ(layout.shortcutsCaptionArea, (D2D1_RECT_F{74, 175, 676, 197}));
    EXPECT_EQ(layout.shortcutRows[DimShortcut], (D2D1_RECT_F{74, 203, 676, 247}));
    EXPECT_EQ(layout.shortcutRows[OverlayShortcut], (D2D1_RECT_F{74, 251, 676, 295}));
    EXPECT_EQ(hitTest(*state, {300, 225}), noCommand) << "text, not an item";
    // At the smallest size too, between the card and the status line, inside the column.
    for (const bool pinned : {false, true}) {
        SCOPED_TRACE(pinned ? "pinned" : "auto-collapse");
        state->view.sidebarPinned = pinned;
        const Layout smallest = computeLayout(state->view, {minimumClientWidth, minimumClientHeight});
        const D2D1_RECT_F card = smallest.commandRects[AutoCollapse];
        EXPECT_GT(smallest.shortcutsCaptionArea.top, card.bottom);
        EXPECT_LE(smallest.shortcutsCaptionArea.bottom, smallest.shortcutRows[DimShortcut].top);
        EXPECT_LE(smallest.shortcutRows[DimShortcut].bottom, smallest.shortcutRows[OverlayShortcut].top);
        EXPECT_LT(smallest.shortcutRows[OverlayShortcut].bottom, smallest.statusArea.top);
        for (const D2D1_RECT_F& row : smallest.shortcutRows) {
            EXPECT_EQ(row.left, card.left);
            EXPECT_EQ(row.right, card.right);
        }
    }
    state->view.page = TargetsPage;
    EXPECT_EQ(computeLayout(state->view, {700, 430}).shortcutRows[DimShortcut], (D2D1_RECT_F{0, 0, 0, 0}));
}

TEST_F(Layouts, PointerPositionsBecomeDips)
{
    const D2D1_POINT_2F point = toDips(*state, MAKELPARAM(static_cast<WORD>(-5), 40));
    EXPECT_EQ(point.x, -5);
    EXPECT_EQ(point.y, 40);
}

} // namespace
} // namespace orvalin::testing
