#include "desktop/page_items.h"

#include "desktop/commands.h"
#include "desktop/texts.h"
#include "desktop/tint_presets.h"

#include <algorithm>

namespace orvalin {
namespace {

constexpr PageItem targetsPage[] = {
    {noCommand, Role::Subtitle, {}}, // its counts
    {TargetRow, Role::TargetsList, {}, Availability::withTargets},
    {AddWindow, Role::Button, texts::addWindowButton},
    {AddRegion, Role::Button, texts::addRegionButton},
    {EditEffects, Role::Button, texts::editEffectsLink},
};
constexpr PageItem addWindowCard[] = {
    {noCommand, Role::CardHeading, texts::selectWindowHeading},
    {noCommand, Role::CardText, texts::selectWindowDescription},
    {StartPicker, Role::Button, texts::startWindowSelection},
    {ChooseFromList, Role::Button, texts::chooseFromList},
    {Cancel, Role::Button, texts::cancel},
};
constexpr PageItem windowList[] = {
    {WindowList, Role::WindowList, {}},
    {StartPicker, Role::Button, texts::pickByTitleBar},
    {AddWindow, Role::Button, texts::addSelected, Availability::withSelectedEntry},
    {Cancel, Role::Button, texts::cancel},
};
constexpr PageItem addRegionPage[] = {
    {noCommand, Role::CardHeading, texts::drawRegionHeading},
    {noCommand, Role::CardText, texts::drawRegionDescription},
    {StartPicker, Role::Button, texts::startDrawing},
    {Cancel, Role::Button, texts::cancel},
};
constexpr PageItem effectsPage[] = {
    {noCommand, Role::Subtitle, texts::effectsCaption},
    {DimmingToggle, Role::Switch, texts::dimming},
    {DimmingSlider, Role::Slider, texts::dimming},
    {InversionToggle, Role::Switch, texts::inversion},
    {TintToggle, Role::Switch, texts::tint},
    {TintSlider, Role::Slider, texts::tint},
    {TintAmber, Role::Swatch, tintPresets[0].name},
    {TintRed, Role::Swatch, tintPresets[1].name},
    {TintGreen, Role::Swatch, tintPresets[2].name},
    {TintBlue, Role::Swatch, tintPresets[3].name},
    {TintCustom, Role::Button, texts::customSwatch},
    {ResetEffects, Role::Button, texts::resetEffects},
};
constexpr PageItem settingsPage[] = {
    {noCommand, Role::Subtitle, texts::appearance},
    {AutoCollapse, Role::Switch, texts::autoCollapse},
    {noCommand, Role::ShortcutsCaption, texts::shortcutsCaption}, // and the shortcuts below it
};

} // namespace

std::span<const PageItem> pageItems(const DesktopState& state)
{
    switch (state.view.page) {
    case TargetsPage:
        return targetsPage;
    case AddWindowPage:
        return state.view.listMode ? std::span<const PageItem>(windowList) : std::span<const PageItem>(addWindowCard);
    case AddRegionPage:
        return addRegionPage;
    case EffectsPage:
        return effectsPage;
    case SettingsPage:
        return settingsPage;
    default:
        return {};
    }
}

const PageItem* findPageItem(const DesktopState& state, int32_t command)
{
    if (command == noCommand) {
        return nullptr;
    }
    const std::span<const PageItem> items = pageItems(state);
    const auto item = std::find_if(items.begin(), items.end(), [&](const PageItem& i) { return i.command == command; });
    return item == items.end() ? nullptr : &*item;
}

std::wstring_view pageText(const DesktopState& state, Role role)
{
    const std::span<const PageItem> items = pageItems(state);
    const auto item = std::find_if(items.begin(), items.end(), [&](const PageItem& i) { return i.role == role; });
    return item == items.end() ? std::wstring_view() : item->caption;
}

} // namespace orvalin
