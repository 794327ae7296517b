// Whole pages against screenshots kept with the tests, to catch changes nobody
// checked for. A page that differs is saved under reference-actual beside the tests;
// after looking at it, copy it over the reference in tests/desktop/reference.

#include "desktop/commands.h"
#include "desktop/control.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/support/process.h"

#include <functional>

namespace orvalin::testing {
namespace {

using ReferencePages = MainWindowFixture;

constexpr int pixelTolerance = 8; // per channel
constexpr int differingPixels = 20; // a missing glyph or icon is more

::testing::AssertionResult matchesReference(const Image& actual, const std::wstring& name)
{
    const Image reference = loadPng(siblingPath(L"reference\\") + name + L".png");
    int differing = 0;
    if (reference.width == actual.width && reference.height == actual.height) {
        for (size_t i = 0; i < actual.pixels.size(); ++i) {
            differing += channelDistance(actual.pixels[i], reference.pixels[i]) > pixelTolerance ? 1 : 0;
        }
        if (differing <= differingPixels) {
            return ::testing::AssertionSuccess();
        }
    }
    CreateDirectoryW(siblingPath(L"reference-actual").c_str(), nullptr);
    savePng(actual, siblingPath(L"reference-actual\\") + name + L".png");
    if (reference.pixels.empty()) {
        return ::testing::AssertionFailure() << "no reference screenshot";
    }
    return ::testing::AssertionFailure() << differing << " pixels differ from the reference";
}

struct PageCase {
    const wchar_t* name;
    std::function<void(ReferencePages&)> setup;
};

TEST_F(ReferencePages, LookAsBefore)
{
    const PageCase cases[] = {
        {L"targets",
         [](ReferencePages& t) {
             t.addRegionTarget(L"Desktop region 1");
             t.addRegionTarget(L"Desktop region 2", {60, 10, 90, 50}).enabled = false;
             reconcileTargets(*t.state);
             t.state->view.selectedTarget = t.state->targets[0].get();
             t.state->view.hoveredTarget = t.state->targets[1].get();
         }},
        {L"add-window", [](ReferencePages& t) { t.state->view.page = AddWindowPage; }},
        {L"window-list",
         [](ReferencePages& t) {
             t.state->view.page = AddWindowPage;
             t.state->view.listMode = true;
             for (int i = 1; i <= 12; ++i) {
                 t.state->candidates.push_back({nullptr, L"Window number " + std::to_wstring(i)});
             }
             t.state->view.selectedCandidate = 2;
             t.state->view.candidateScroll = 1;
         }},
        {L"effects",
         [](ReferencePages& t) {
             t.state->view.page = EffectsPage;
             t.state->effects.tint = true;
             t.state->effects.tintAmount = 35;
             t.state->effects.tintColor = 0x00336699;
             t.state->view.hoveredItem = DimmingToggle;
         }},
        {L"sidebar-fading-with-hint",
         [](ReferencePages& t) {
             // Half way through the labels' fade, the pointer on the Overlay entry.
             t.state->view.sidebarWidth = t.state->view.sidebarWidthFrom = t.state->view.sidebarWidthTo = 146;
             t.state->view.pointerOverNavigation = true;
             t.state->view.hoveredItem = NavOverlay;
             t.state->view.hintItem = NavOverlay;
             t.state->view.hintVisible = true;
         }},
        {L"settings-pinned",
         [](ReferencePages& t) {
             t.state->view.page = SettingsPage;
             t.state->view.sidebarPinned = true;
             t.state->view.sidebarWidth = t.state->view.sidebarWidthFrom = t.state->view.sidebarWidthTo = 172;
             t.state->statusText = L"A status line";
             t.state->shortcutActive = {true, false}; // one of each
         }},
    };
    for (const PageCase& c : cases) {
        SCOPED_TRACE(std::string(c.name, c.name + wcslen(c.name)));
        c.setup(*this);
        repaint(*state);
        EXPECT_TRUE(matchesReference(draw(), c.name));
        DestroyWindow(window);
        state = std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped);
        SetUp();
    }
}

} // namespace
} // namespace orvalin::testing
