// Where the overlay ends up in the z-order among windows of another process, and when
// it is hidden instead.

#include "capture/overlay.h"

#include "tests/devhost/capture_support.h"
#include "tests/support/helper_window.h"
#include "tests/support/output.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>

namespace orvalin {
namespace {

using testing::isTopmost;
using testing::HelperWindow;
using testing::HelperWindowOptions;
using testing::waitUntil;

constexpr RECT targetRect{200, 150, 520, 390};
constexpr RECT upperRect{300, 250, 640, 480};
constexpr RECT cover{196, 146, 524, 394};
constexpr RECT moved{240, 180, 568, 428};

bool hasBounds(HWND window, const RECT& rect)
{
    RECT bounds{};
    return GetWindowRect(window, &bounds) && EqualRect(&bounds, &rect);
}

// Wine keeps hidden system windows among the visible ones; they do not cover anything.
HWND visibleAbove(HWND window)
{
    do {
        window = GetWindow(window, GW_HWNDPREV);
    } while (window && !IsWindowVisible(window));
    return window;
}

std::string boundsLine(const RECT& r)
{
    char line[80];
    std::snprintf(line, sizeof line, "Overlay bounds: (%ld,%ld)-(%ld,%ld)\n", r.left, r.top, r.right, r.bottom);
    return line;
}

void restack(HWND window, HWND after)
{
    SetWindowPos(window, after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

// Counts the overlay's position changes, which every SetWindowPos and ShowWindow on it
// makes, and lets a test change them as a system that refuses part of a move would.
class PositionWatch {
public:
    explicit PositionWatch(HWND window, std::function<void(WINDOWPOS&)> change = {})
        : window_(window), change_(std::move(change))
    {
        if (!SetWindowSubclass(window_, procedure, 1, reinterpret_cast<DWORD_PTR>(this))) {
            throw std::runtime_error("overlay not subclassed");
        }
    }
    ~PositionWatch() { RemoveWindowSubclass(window_, procedure, 1); }
    PositionWatch(const PositionWatch&) = delete;
    PositionWatch& operator=(const PositionWatch&) = delete;

    int changes() const { return changes_; }

private:
    static LRESULT CALLBACK procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                      DWORD_PTR data)
    {
        auto* self = reinterpret_cast<PositionWatch*>(data);
        if (message == WM_WINDOWPOSCHANGING) {
            ++self->changes_;
            if (self->change_) {
                self->change_(*reinterpret_cast<WINDOWPOS*>(lParam));
            }
        }
        return DefSubclassProc(window, message, wParam, lParam);
    }

    HWND window_;
    std::function<void(WINDOWPOS&)> change_;
    int changes_ = 0;
};

// Once the shown overlay has painted, Wine lets the other process's windows fall in
// behind it (it stacks X windows only when one becomes the very top), so no message
// is pumped between showing the overlay and reading the z-order. SetWindowPos on a
// window of another thread returns when that thread has done it.
class PlacementTest : public ::testing::Test {
protected:
    void createOverlay(bool isRegion)
    {
        overlay.instance = GetModuleHandleW(nullptr);
        overlay.create(device, isRegion);
    }

    // Directly above the target, at the rectangle, shown.
    bool placedAbove(HWND target, const RECT& rect) const
    {
        return overlay.visible && IsWindowVisible(overlay.window) && GetWindow(overlay.window, GW_HWNDNEXT) == target
            && hasBounds(overlay.window, rect);
    }

    bool hidden() const { return !overlay.visible && !IsWindowVisible(overlay.window); }

    testing::StandInsInstalled standIns;
    Device device = createDevice();
    Overlay overlay;
};

// A target with another window directly above it (in its band or in the topmost band).
struct Stack {
    HelperWindow target;
    HelperWindow upper;

    Stack(bool targetTopmost, bool upperTopmost)
        : target(HelperWindowOptions{.rect = targetRect, .patternSeed = 1, .topmost = targetTopmost}),
          upper(HelperWindowOptions{.rect = upperRect, .patternSeed = 2, .topmost = upperTopmost})
    {
        restack(upper.window(), upperTopmost ? HWND_TOPMOST : HWND_TOP);
        // Inserting after a topmost window would make a normal target topmost.
        restack(target.window(), targetTopmost == upperTopmost ? upper.window() : HWND_TOP);
        if (!waitUntil([&] { return visibleAbove(target.window()) == upper.window(); })) {
            throw std::runtime_error("the windows did not take their order");
        }
    }
};

TEST_F(PlacementTest, GoesDirectlyAboveTheTargetInItsBandUnderTheWindowAboveIt)
{
    struct Case {
        const char* name;
        bool targetTopmost;
        bool upperTopmost;
    };
    const Case cases[] = {
        {"a normal window above a normal target", false, false},
        {"the target at the top of its band, a topmost window above", false, true},
        {"a topmost target under a topmost window", true, true},
    };
    createOverlay(false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Stack stack(c.targetTopmost, c.upperTopmost);
        testing::CapturedStream output(stdout);
        overlay.place(cover, stack.target.window(), true, nullptr);
        output.stop();

        EXPECT_TRUE(placedAbove(stack.target.window(), cover));
        EXPECT_EQ(visibleAbove(overlay.window), stack.upper.window());
        EXPECT_EQ(isTopmost(overlay.window), c.targetTopmost);
        EXPECT_EQ(output.text(), boundsLine(cover));
        overlay.hide();
    }
}

// Wine keeps hidden windows among the visible ones; one between the target and the
// window above it stays above the overlay.
TEST_F(PlacementTest, GoesDirectlyAboveTheTargetUnderAHiddenWindowAboveIt)
{
    createOverlay(false);
    const Stack stack(false, false);
    const std::unique_ptr<HWND__, decltype(&DestroyWindow)> hidden(
        CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 8, 8, nullptr, nullptr, nullptr, nullptr), DestroyWindow);
    restack(hidden.get(), stack.upper.window());
    ASSERT_EQ(GetWindow(stack.upper.window(), GW_HWNDNEXT), hidden.get());

    testing::CapturedStream output(stdout);
    overlay.place(cover, stack.target.window(), true, nullptr);
    output.stop();
    EXPECT_TRUE(placedAbove(stack.target.window(), cover));
    EXPECT_EQ(visibleAbove(overlay.window), stack.upper.window());
    EXPECT_EQ(output.text(), boundsLine(cover));
}

TEST_F(PlacementTest, AnOverlayLeftDirectlyAboveTheTargetKeepsItsPlace)
{
    createOverlay(false);
    const Stack stack(false, false);
    overlay.place(cover, stack.target.window(), true, nullptr);
    ASSERT_TRUE(placedAbove(stack.target.window(), cover));
    // Hidden where the window above the target is the overlay itself (Wine's hide
    // raises a top-level window, so it is put back there).
    overlay.hide();
    restack(overlay.window, stack.upper.window());
    ASSERT_EQ(GetWindow(stack.target.window(), GW_HWNDPREV), overlay.window);

    overlay.place(moved, stack.target.window(), true, nullptr);
    EXPECT_TRUE(placedAbove(stack.target.window(), moved));
    EXPECT_EQ(visibleAbove(overlay.window), stack.upper.window());
}

TEST_F(PlacementTest, LeavesTheTopmostBandWithATargetThatLeftIt)
{
    createOverlay(false);
    const HelperWindow target(HelperWindowOptions{.rect = targetRect, .topmost = true});
    overlay.place(cover, target.window(), true, nullptr);
    ASSERT_TRUE(placedAbove(target.window(), cover));
    ASSERT_TRUE(isTopmost(overlay.window));

    restack(target.window(), HWND_NOTOPMOST);
    ASSERT_FALSE(isTopmost(target.window()));
    overlay.place(moved, target.window(), false, nullptr);
    EXPECT_TRUE(placedAbove(target.window(), moved));
    EXPECT_FALSE(isTopmost(overlay.window));
}

TEST_F(PlacementTest, NothingIsCalledUnlessTheOverlayIsToBeShownOrMoved)
{
    createOverlay(false);
    const Stack stack(false, false);
    const RECT content{200, 150, 520, 390};
    {
        const PositionWatch watch(overlay.window);
        testing::CapturedStream output(stdout);
        overlay.place(cover, stack.target.window(), false, nullptr);
        output.stop();
        EXPECT_EQ(watch.changes(), 0);
        EXPECT_TRUE(hidden());
        EXPECT_EQ(output.text(), "");
    }
    {
        testing::CapturedStream output(stdout);
        overlay.arrange(content, cover, stack.target.window(), false, true);
        output.stop();
        EXPECT_TRUE(placedAbove(stack.target.window(), cover));
        EXPECT_EQ(output.text(), boundsLine(cover));
    }

    const PositionWatch watch(overlay.window);
    testing::CapturedStream output(stdout);
    overlay.arrange(content, cover, stack.target.window(), false, true);
    overlay.place(cover, stack.target.window(), true, nullptr);
    EXPECT_EQ(watch.changes(), 0);
    EXPECT_EQ(output.text(), "");

    overlay.place(moved, stack.target.window(), false, nullptr);
    output.stop();
    EXPECT_GT(watch.changes(), 0);
    EXPECT_TRUE(placedAbove(stack.target.window(), moved));
    EXPECT_EQ(output.text(), boundsLine(moved));
}

TEST_F(PlacementTest, RegionOverlayGoesIntoTheTopmostBandBelowATopmostMainWindow)
{
    createOverlay(true);
    for (const bool mainTopmost : {true, false}) {
        SCOPED_TRACE(mainTopmost ? "topmost main window" : "normal main window");
        const HelperWindow main(HelperWindowOptions{.rect = upperRect, .topmost = mainTopmost});
        restack(main.window(), mainTopmost ? HWND_TOPMOST : HWND_TOP);
        overlay.place(targetRect, nullptr, !overlay.visible, main.window());

        EXPECT_TRUE(overlay.visible);
        EXPECT_TRUE(hasBounds(overlay.window, targetRect));
        EXPECT_EQ(visibleAbove(overlay.window), mainTopmost ? main.window() : nullptr);
        // Right below the last topmost window Wine leaves it out of the band.
        if (!mainTopmost) {
            EXPECT_TRUE(isTopmost(overlay.window));
        }
        overlay.hide();
    }
}

TEST_F(PlacementTest, VisibleRegionOverlayMovesWithoutChangingItsZOrder)
{
    createOverlay(true);
    const HelperWindow other(HelperWindowOptions{.rect = targetRect, .topmost = true});
    const HelperWindow main(HelperWindowOptions{.rect = upperRect, .topmost = true});
    restack(main.window(), HWND_TOPMOST);
    restack(other.window(), main.window());
    ASSERT_TRUE(waitUntil([&] { return visibleAbove(other.window()) == main.window(); }));
    overlay.place(targetRect, nullptr, true, main.window());
    ASSERT_EQ(visibleAbove(overlay.window), main.window());

    // Neither at the top of the band nor below the main window, where place would put it.
    restack(overlay.window, other.window());
    ASSERT_EQ(visibleAbove(overlay.window), other.window());
    const HWND next = GetWindow(overlay.window, GW_HWNDNEXT);
    overlay.place(moved, nullptr, !overlay.visible, main.window());
    EXPECT_TRUE(overlay.visible);
    EXPECT_TRUE(hasBounds(overlay.window, moved));
    EXPECT_EQ(visibleAbove(overlay.window), other.window());
    EXPECT_EQ(GetWindow(overlay.window, GW_HWNDNEXT), next);
}

TEST_F(PlacementTest, AMoveTheSystemDoesNotGrantEndsHidden)
{
    struct Case {
        const char* name;
        RECT rect;
        void (*refuse)(WINDOWPOS&); // the overlay's own refusal, for what Wine grants
    };
    const Case cases[] = {
        {"taller than any window may be", {200, 150, 300, 40150}, nullptr},
        {"the z-order refused", cover, [](WINDOWPOS& position) { position.flags |= SWP_NOZORDER; }},
    };
    createOverlay(false);
    const Stack stack(false, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        restack(overlay.window, HWND_TOP);
        const PositionWatch refusal(overlay.window, c.refuse);
        testing::CapturedStream output(stdout);
        overlay.place(c.rect, stack.target.window(), true, nullptr);
        output.stop();
        EXPECT_GT(refusal.changes(), 0);
        EXPECT_TRUE(hidden());
        EXPECT_EQ(output.text(), "");
    }
}

} // namespace
} // namespace orvalin
