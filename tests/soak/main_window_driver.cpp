#include "tests/soak/main_window_driver.h"

#include "desktop/layout.h"
#include "desktop/palette.h"
#include "tests/support/input.h"
#include "tests/support/wait.h"
#include "tests/support/window_image.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace orvalin::soak {
namespace {

constexpr int clientWidth = 700; // pixels at 96 DPI, which are DIPs
constexpr int listTop = 84;
constexpr int listMargin = 123; // below the list
constexpr float switchFromRight = 74;
constexpr float removeFromRight = 19;
constexpr float knobOffset = 10;
constexpr POINT overlayIconStem{25, 213}; // drawn in the switch's colour while it is on
constexpr LONG accentBarColumn = 8;        // the bar beside the selected page's entry
constexpr DWORD inputBoundMs = 30000; // a main window waiting for Wine's Direct3D lock
constexpr DWORD hoverBoundMs = 10000; // then pressed all the same

POINT centre(const D2D1_RECT_F& rect)
{
    return {static_cast<LONG>((rect.left + rect.right) / 2), static_cast<LONG>((rect.top + rect.bottom) / 2)};
}

// A switch drawn with its middle there: on, off, or none drawn.
std::optional<bool> switchAt(const testing::Image& image, POINT middle)
{
    if (middle.y >= image.height) {
        return std::nullopt;
    }
    if (image.at(middle.x + static_cast<int>(knobOffset), middle.y) == palette::switchKnob) {
        return true;
    }
    if (image.at(middle.x - static_cast<int>(knobOffset), middle.y) == palette::switchKnob) {
        return false;
    }
    return std::nullopt;
}

// The empty image of a failed capture holds no pixel of any colour: a wait reads again.
bool reads(const testing::Image& image, POINT point, uint32_t colour)
{
    return point.x < image.width && point.y < image.height && image.at(point.x, point.y) == colour;
}

int sliderMaximum(CommandId slider)
{
    return slider == DimmingSlider ? maxDimLevel : maxTintAmount;
}

} // namespace

MainWindowDriver::MainWindowDriver(HWND window, int rows)
    : window_(window),
      clientHeight_(listTop + static_cast<int>(targetRowPitch) * rows + listMargin + 10)
{
    RECT frame{0, 0, clientWidth, clientHeight_};
    AdjustWindowRectEx(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0);
    SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    if (!testing::waitUntil([&] {
            RECT client{};
            GetClientRect(window_, &client);
            return client.bottom == clientHeight_;
        })) {
        throw std::runtime_error("the main window did not take its size");
    }
    goTo(SettingsPage);
    click(AutoCollapse);
    layoutView_.sidebarPinned = true;
    layoutView_.sidebarWidth = expandedSidebarWidth;
    const POINT knobOff{static_cast<LONG>(rectOf(AutoCollapse).right - 34 - knobOffset),
                        centre(rectOf(AutoCollapse)).y};
    if (!testing::waitUntil([&] { return testing::captureClient(window_).at(knobOff.x, knobOff.y) == palette::switchKnob; })) {
        throw std::runtime_error("the sidebar could not be pinned");
    }
    goTo(TargetsPage);
}

D2D1_RECT_F MainWindowDriver::rectOf(CommandId id) const
{
    return computeLayout(layoutView_, {static_cast<float>(clientWidth), static_cast<float>(clientHeight_)})
        .commandRects[id];
}

// Single clicks, as a user's: a second click on the same place waits out the double-click time.
void MainWindowDriver::clickClient(POINT client)
{
    if (client.x == lastClick_.x && client.y == lastClick_.y) {
        const ULONGLONG due = lastClickTick_ + GetDoubleClickTime() + 1;
        testing::waitUntil([&] { return GetTickCount64() >= due; }, GetDoubleClickTime() + 1000);
    }
    lastClick_ = client;
    ClientToScreen(window_, &client);
    if (!testing::movePointer(client)) {
        throw std::runtime_error("the pointer did not move");
    }
    lastClickTick_ = GetTickCount64(); // the press's time, which the system counts from
    testing::pressLeftButton();
    testing::releaseLeftButton();
}

// A user looks at the page before clicking on it. Under Wine a press sent while the main
// window still works through earlier input can arrive where the pointer was before.
void MainWindowDriver::goTo(Page page)
{
    const D2D1_RECT_F entry = rectOf(static_cast<CommandId>(page));
    clickClient(centre(entry));
    if (page == OverlayPage) { // its entry is a switch: the page stays
        return;
    }
    layoutView_.page = page;
    const POINT accentBar{accentBarColumn, centre(entry).y};
    testing::waitUntil([&] { return reads(testing::captureClient(window_), accentBar, palette::accentBar); }, inputBoundMs);
}

bool MainWindowDriver::click(CommandId id)
{
    const D2D1_RECT_F rect = rectOf(id);
    if (rect.right <= rect.left) {
        return false;
    }
    clickClient(centre(rect));
    return true;
}

// A button drawn hovered tells that the main window has handled every earlier input:
// under Wine a press sent before can arrive where an earlier click was.
bool MainWindowDriver::clickButton(CommandId id)
{
    const D2D1_RECT_F rect = rectOf(id);
    if (rect.right <= rect.left) {
        return false;
    }
    const POINT middle = centre(rect);
    const POINT inside{static_cast<LONG>(rect.left) + 5, middle.y};
    POINT screen = middle;
    ClientToScreen(window_, &screen);
    testing::movePointer(screen);
    testing::waitUntil(
        [&] {
            const testing::Image image = testing::captureClient(window_);
            return reads(image, inside, palette::primaryButton.hoveredFill)
                || reads(image, inside, palette::secondaryButton.hoveredFill);
        },
        hoverBoundMs);
    clickClient(middle);
    return true;
}

int MainWindowDriver::dragSlider(CommandId slider, float fromFraction, float toFraction)
{
    const D2D1_RECT_F rect = rectOf(slider);
    auto client = [&](float fraction) {
        return POINT{static_cast<LONG>(rect.left + (rect.right - rect.left) * fraction), centre(rect).y};
    };
    auto at = [&](float fraction) {
        POINT point = client(fraction);
        ClientToScreen(window_, &point);
        return point;
    };
    testing::movePointer(at(fromFraction));
    testing::pressLeftButton();
    testing::movePointer(at((fromFraction + toFraction) / 2));
    testing::movePointer(at(toFraction));
    testing::releaseLeftButton();
    // The knob's centre stops 8 DIPs inside either end.
    const float x = static_cast<float>(client(toFraction).x);
    const float f = std::clamp((x - rect.left - 8) / ((rect.right - rect.left) - 16), 0.0f, 1.0f);
    return static_cast<int>(std::lround(f * static_cast<float>(sliderMaximum(slider))));
}

std::optional<EffectValues> MainWindowDriver::effectsShown() const
{
    const testing::Image image = testing::captureClient(window_);
    const auto switchOn = [&](CommandId toggle) -> std::optional<bool> {
        const D2D1_RECT_F r = rectOf(toggle);
        return switchAt(image, {static_cast<LONG>(r.right - 24), centre(r).y});
    };
    // The knob's run of solid pixels is centred on its value. Read above the track, as a
    // switched-off slider fills its track in the knob's colour.
    const auto level = [&](CommandId slider) -> std::optional<int> {
        const D2D1_RECT_F r = rectOf(slider);
        const int y = centre(r).y - 5;
        int first = -1;
        int last = -1;
        for (int x = static_cast<int>(r.left); x < static_cast<int>(r.right) && x < image.width && y < image.height;
             ++x) {
            const uint32_t pixel = image.at(x, y);
            if (pixel == palette::sliderKnobOn || pixel == palette::sliderKnobOff) {
                first = first < 0 ? x : first;
                last = x;
            }
        }
        if (first < 0) {
            return std::nullopt;
        }
        const float middle = static_cast<float>(first + last) / 2 + 0.5f;
        const float x0 = r.left + 8;
        const float x1 = r.right - 8;
        return static_cast<int>(std::lround((middle - x0) * static_cast<float>(sliderMaximum(slider)) / (x1 - x0)));
    };
    const std::optional<bool> dimming = switchOn(DimmingToggle);
    const std::optional<bool> invert = switchOn(InversionToggle);
    const std::optional<bool> tint = switchOn(TintToggle);
    const std::optional<int> dimLevel = level(DimmingSlider);
    const std::optional<int> tintAmount = level(TintSlider);
    if (!dimming || !invert || !tint || !dimLevel || !tintAmount) {
        return std::nullopt;
    }
    return EffectValues{.invert = *invert, .dimming = *dimming, .tint = *tint, .dimLevel = *dimLevel,
                        .tintAmount = *tintAmount, .tintColor = 0};
}

bool MainWindowDriver::overlayOn() const
{
    return testing::captureClient(window_).at(overlayIconStem.x, overlayIconStem.y) == palette::overlayIconOn;
}

POINT MainWindowDriver::rowPoint(int k, float fromRight) const
{
    const float right = static_cast<float>(clientWidth) - 24; // no scroll gutter: every row fits
    return {static_cast<LONG>(right - fromRight),
            static_cast<LONG>(listTop + targetRowPitch * static_cast<float>(k) + targetRowHeight / 2)};
}

std::optional<bool> MainWindowDriver::rowSwitch(int k) const
{
    return switchAt(testing::captureClient(window_), rowPoint(k, switchFromRight));
}

std::vector<bool> MainWindowDriver::rowSwitches() const
{
    const testing::Image image = testing::captureClient(window_);
    std::vector<bool> switches;
    while (const std::optional<bool> on = switchAt(image, rowPoint(static_cast<int>(switches.size()), switchFromRight))) {
        switches.push_back(*on);
    }
    return switches;
}

int MainWindowDriver::rowCount() const
{
    return static_cast<int>(rowSwitches().size());
}

void MainWindowDriver::clickRowSwitch(int k)
{
    clickClient(rowPoint(k, switchFromRight));
}

void MainWindowDriver::clickRowRemove(int k)
{
    clickClient(rowPoint(k, removeFromRight));
}

// The pointer goes onto the Targets page's "Add region" button, which nothing else points
// at: once the hover of the last visit is seen gone, a hover seen again is this visit's,
// the last input sent.
bool MainWindowDriver::inputHandled()
{
    const D2D1_RECT_F button = rectOf(AddRegion);
    const POINT inside{static_cast<LONG>(button.left) + 5, centre(button).y};
    const auto hovered = [&] {
        return reads(testing::captureClient(window_), inside, palette::secondaryButton.hoveredFill);
    };
    POINT away = centre(rectOf(AddWindow));
    ClientToScreen(window_, &away);
    testing::movePointer(away);
    if (!testing::waitUntil([&] { return !hovered(); }, inputBoundMs)) {
        return false;
    }
    POINT screen = inside;
    ClientToScreen(window_, &screen);
    testing::movePointer(screen);
    return testing::waitUntil(hovered, inputBoundMs);
}

std::optional<DWORD> MainWindowDriver::answerTime(DWORD boundMs) const
{
    const ULONGLONG start = GetTickCount64();
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutW(window_, WM_NULL, 0, 0, SMTO_NORMAL, boundMs, &result)) {
        return std::nullopt;
    }
    return static_cast<DWORD>(GetTickCount64() - start);
}

} // namespace orvalin::soak
