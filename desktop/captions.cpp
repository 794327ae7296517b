#include "desktop/captions.h"

#include "desktop/commands.h"
#include "desktop/render.h"
#include "desktop/texts.h"

namespace orvalin {
namespace {

std::wstring targetsSubtitle(const DesktopState& state)
{
    const int32_t n = visibleTargetCount(state);
    return std::to_wstring(n) + (n == 1 ? texts::oneTarget : texts::manyTargets) + texts::separator
        + std::to_wstring(activeTargetCount(state)) + texts::activeSuffix;
}

const wchar_t* targetStateText(const DesktopState& state, const Target& target)
{
    if (target.failed) {
        return texts::stateFailed;
    }
    if (!target.enabled) {
        return texts::stateDisabled;
    }
    if (!state.overlayOn) {
        return texts::stateOverlayOff;
    }
    if (target.minimized) {
        return texts::stateMinimized;
    }
    return target.restarting ? texts::stateRestarting : texts::stateActive;
}

std::wstring_view startPickerLabel(const DesktopState& state)
{
    if (state.page == AddRegionPage) {
        return texts::startDrawing;
    }
    return state.listMode ? texts::pickByTitleBar : texts::startWindowSelection;
}

} // namespace

std::wstring_view commandLabel(const DesktopState& state, int32_t id)
{
    switch (id) {
    case AddWindow:
        return state.page == TargetsPage ? texts::addWindowButton : texts::addSelected;
    case AddRegion:
        return texts::addRegionButton;
    case EditEffects:
        return texts::editEffectsLink;
    case StartPicker:
        return startPickerLabel(state);
    case ChooseFromList:
        return texts::chooseFromList;
    case Cancel:
        return texts::cancel;
    case DimmingToggle:
        return texts::dimming;
    case InversionToggle:
        return texts::inversion;
    case TintToggle:
        return texts::tint;
    case TintAmber:
    case TintRed:
    case TintGreen:
    case TintBlue:
        return tintPresets[static_cast<size_t>(id - TintAmber)].name;
    case TintCustom:
        return texts::customSwatch;
    case ResetEffects:
        return texts::resetEffects;
    case AutoCollapse:
        return texts::autoCollapse;
    default:
        return {};
    }
}

std::wstring pageSubtitle(const DesktopState& state)
{
    switch (state.page) {
    case TargetsPage:
        return targetsSubtitle(state);
    case EffectsPage:
        return texts::effectsCaption;
    case AddWindowPage:
    case AddRegionPage:
        return {};
    default:
        return texts::appearance;
    }
}

std::wstring_view cardHeading(const DesktopState& state)
{
    return state.page == AddWindowPage ? texts::selectWindowHeading : texts::drawRegionHeading;
}

std::wstring_view cardDescription(const DesktopState& state)
{
    return state.page == AddWindowPage ? texts::selectWindowDescription : texts::drawRegionDescription;
}

std::wstring targetDetail(const DesktopState& state, const Target& target)
{
    return std::wstring(target.window ? texts::windowKind : texts::regionKind) + texts::separator
        + targetStateText(state, target);
}

} // namespace orvalin
