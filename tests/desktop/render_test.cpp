// The main window drawn for real and read back where its drawing is fixed.

#include "desktop/commands.h"
#include "desktop/control.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/desktop/window_text.h"

#include <functional>

namespace orvalin::testing {
namespace {

using Rendering = MainWindowFixture;

const uint32_t background = blend(windowBackground, backdropOpacity, 0x000000);

struct PixelCase {
    const char* what;
    std::function<void(Rendering&)> setup;
    int x, y;
    uint32_t expected;
};

void onEffectsPage(Rendering& test)
{
    test.state->view.page = EffectsPage;
}

void inListModeWithoutWindows(Rendering& test)
{
    test.state->view.page = AddWindowPage;
    test.state->view.listMode = true;
    test.state->candidates.clear();
}

void withRunningTarget(Rendering& test)
{
    test.addRegionTarget(L"Desktop region 1");
    reconcileTargets(*test.state);
}

void withSlidersAt90(Rendering& test, bool tintOn)
{
    test.state->view.page = EffectsPage;
    test.state->effects.dimLevel = 90;
    test.state->effects.tint = tintOn;
    test.state->effects.tintAmount = 90;
}

TEST_F(Rendering, DrawsTheFixedColoursAtTheirPlaces)
{
    const auto none = [](Rendering&) {};
    const auto tintOn = [](Rendering& t) { withSlidersAt90(t, true); };
    const auto tintOff = [](Rendering& t) { withSlidersAt90(t, false); };
    const PixelCase cases[] = {
        {"window background", none, 680, 200, background},
        {"sidebar background", none, 44, 300, 0x171E27},
        {"sidebar edge line", none, 49, 300, 0x343B48},
        {"selected entry fill", none, 40, 31, blend(0x48B99A, 0.26f, 0x171E27)},
        {"selected entry accent bar", none, 8, 31, 0x65CBB0},
        {"status pill dot, none active", none, 577, 32, 0x737E8C},
        {"status pill dot, one active", withRunningTarget, 577, 32, 0x55D6BD},
        {"switch on: track left of the knob", onEffectsPage, 638, 95, 0x40BBA7},
        {"switch on: knob on the right", onEffectsPage, 662, 95, 0xF0F7FB},
        {"switch off: knob on the left", onEffectsPage, 642, 175, 0xF0F7FB},
        {"switch off: track right of the knob", onEffectsPage, 662, 175, 0x3A4553},
        {"primary button", inListModeWithoutWindows, 136, 56, 0x1A4844},
        {"disabled button", inListModeWithoutWindows, 617, 56, blend(0x222933, 0.58f, background)},
        {"empty window list frame", inListModeWithoutWindows, 400, 250, blend(0x20252F, 0.92f, background)},
        {"dimming slider at 90: filled part", tintOn, 600, 127, 0x55D4BD},
        {"dimming slider at 90: knob at the right end", tintOn, 626, 127, 0xF0F6FB},
        {"dimming slider at 90: nothing beyond the end", tintOn, 629, 127, background},
        {"tint slider at 90: filled part", tintOn, 540, 256, 0x55D4BD},
        {"tint slider at 90: knob at 90 %", tintOn, 566, 256, 0xF0F6FB},
        {"tint slider at 90: knob edge", tintOn, 572, 256, 0xF0F6FB},
        {"tint slider at 90: track beyond the knob", tintOn, 575, 256, 0x394551},
        {"tint off: grey filled part", tintOff, 540, 256, 0x8795A5},
        {"tint off: grey knob", tintOff, 566, 256, 0x8795A5},
    };
    ASSERT_TRUE(state->backdropActive);
    for (const PixelCase& c : cases) {
        SCOPED_TRACE(c.what);
        state->view.page = TargetsPage;
        state->view.listMode = false;
        state->effects = defaultEffects;
        c.setup(*this);
        repaint(*state);
        const uint32_t pixel = draw().at(c.x, c.y);
        EXPECT_LE(channelDistance(pixel, c.expected), 2) << std::hex << pixel << " instead of " << c.expected;
    }
}

// Closer to the ring colour than to the background, whatever the edge antialiasing.
bool showsRing(const Image& image, POINT at)
{
    const uint32_t pixel = image.at(at.x, at.y);
    return channelDistance(pixel, 0x75E8D5) < channelDistance(pixel, background);
}

TEST_F(Rendering, RingsOnlyTheSelectedPreset)
{
    state->view.page = EffectsPage;
    // The rings' tops, radius 11 above the swatch centres at y 298.
    const POINT amberRing{92, 287};
    const POINT redRing{161, 287};
    repaint(*state);
    Image image = draw();
    EXPECT_TRUE(showsRing(image, amberRing));
    EXPECT_EQ(image.at(redRing.x, redRing.y), background);

    state->effects.tintColor = 0x005050FF; // Red
    repaint(*state);
    image = draw();
    EXPECT_EQ(image.at(amberRing.x, amberRing.y), background);
    EXPECT_TRUE(showsRing(image, redRing));
}

// The top edge of the ring 2 DIPs inside the dimming row, {74, 79, 676, 111}.
bool showsDimmingRowFocus(const Image& image)
{
    return image.at(400, 80) == 0x91F1DF || image.at(400, 81) == 0x91F1DF;
}

TEST_F(Rendering, FocusRingNeedsKeyboardCuesTheFocusAndTheItem)
{
    state->view.page = EffectsPage;
    focus();
    struct Case {
        const char* what;
        bool cues;
        bool focused;
        int32_t item;
        bool ring;
    };
    const Case cases[] = {
        {"after a key press", true, true, DimmingToggle, true},
        {"after a mouse press", false, true, DimmingToggle, false},
        {"another item focused", true, true, InversionToggle, false},
        {"the focus elsewhere", true, false, DimmingToggle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        state->view.keyboardCues = c.cues;
        state->view.focusedItem = c.item;
        SetFocus(c.focused ? window : nullptr);
        repaint(*state);
        EXPECT_EQ(showsDimmingRowFocus(draw()), c.ring);
    }
}

TEST_F(Rendering, ShowsTheTextsWhereTheyBelong)
{
    addRegionTarget(L"Desktop region 1").enabled = false;
    const uint32_t rowFill = 0x1D252E;
    struct TextCase {
        const char* what;
        const wchar_t* text;
        IDWriteTextFormat* format;
        D2D1_RECT_F rect;
        uint32_t rgb;
        std::vector<Underlay> underlays;
        RECT compared;
    };
    const TextCase cases[] = {
        {"page title", L"Targets", state->drawing.titleFormat.Get(), {74, 12, 676, 52}, 0xF3F6FB, {}, {74, 12, 560, 52}},
        {"pill", L"Idle", state->drawing.captionFormat.Get(), {587, 12, 676, 52}, 0xC5CEDA, {}, {587, 12, 676, 52}},
        {"subtitle", L"1 TARGET  \u00B7  0 ACTIVE", state->drawing.captionFormat.Get(), {74, 50, 676, 74}, 0xC4CDDC, {},
         {74, 53, 676, 74}},
        {"row name", L"Desktop region 1", state->drawing.labelFormat.Get(), {125, 90, 571, 114}, 0xF2F3F8, {{rowFill, 1}},
         {125, 90, 571, 114}},
        {"row detail", L"Region  \u00B7  Disabled", state->drawing.captionFormat.Get(), {125, 114, 571, 138}, 0xB8C8D6,
         {{rowFill, 1}}, {125, 114, 571, 138}},
        {"footer", L"All targets use shared effects.", state->drawing.captionFormat.Get(), {74, 365, 561, 397}, 0xC4CDDC,
         {}, {74, 365, 561, 397}},
    };
    repaint(*state);
    const Image image = draw();
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(showsLabel(image, state->drawing.d2dFactory.Get(), c.text, c.format, c.rect, c.rgb, c.underlays,
                               c.compared));
    }
}

TEST_F(Rendering, CountsTheActiveTargetInTheSubtitle)
{
    withRunningTarget(*this);
    repaint(*state);
    EXPECT_TRUE(showsLabel(draw(), state->drawing.d2dFactory.Get(), L"1 TARGET  \u00B7  1 ACTIVE",
                           state->drawing.captionFormat.Get(), {74, 50, 676, 74}, 0xC4CDDC, {}, {74, 53, 676, 74}));
}

TEST_F(Rendering, EmptyWindowListSaysSo)
{
    inListModeWithoutWindows(*this);
    repaint(*state);
    EXPECT_TRUE(showsLabel(draw(), state->drawing.d2dFactory.Get(), L"No windows available", state->drawing.bodyFormat.Get(),
                           {91, 104, 664, 133}, 0xB6BAC7, {{0x20252F, 0.92f}}, {91, 104, 664, 133}));
}

} // namespace
} // namespace orvalin::testing
