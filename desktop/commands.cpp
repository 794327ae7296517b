#include "desktop/commands.h"

#include "desktop/add_target.h"
#include "desktop/control.h"
#include "desktop/page_items.h"
#include "desktop/pickers.h"
#include "desktop/sidebar_animation.h"
#include "desktop/texts.h"
#include "desktop/tint_presets.h"
#include "desktop/window_list.h"

#include <commdlg.h>

#include <algorithm>

namespace orvalin {
namespace {

bool meetsAvailability(const DesktopState& state, Availability availability)
{
    switch (availability) {
    case Availability::withTargets:
        return visibleTargetCount(state) != 0;
    case Availability::withSelectedEntry:
        return state.view.selectedCandidate >= 0;
    default:
        return true;
    }
}

// The row given by the selection, or else the first visible one, which becomes selected.
void toggleTargetRow(DesktopState& state)
{
    if (!state.view.selectedTarget) {
        state.view.selectedTarget = nthVisibleTarget(state, state.view.targetScroll);
    }
    toggleTarget(state, state.view.selectedTarget, false);
}

void addSelectedCandidate(DesktopState& state)
{
    const HWND window = state.candidates.at(static_cast<size_t>(state.view.selectedCandidate)).window;
    if (IsWindow(window)) {
        addTarget(state, AddRequest{window, {}});
        return;
    }
    refreshWindowList(state);
    setStatus(state, texts::windowClosed);
}

void startPickerFromPage(DesktopState& state)
{
    if (state.view.listMode) {
        navigate(state, AddWindowPage, StartPicker);
    }
    startPicker(state, state.view.page == AddWindowPage);
}

void chooseFromList(DesktopState& state)
{
    state.view.listMode = true;
    state.view.focusedItem = WindowList;
    refreshWindowList(state);
    repaint(state);
}

void changeEffects(DesktopState& state, void (*change)(EffectValues&))
{
    change(state.effects);
    publishEffects(state);
}

void chooseCustomColor(DesktopState& state)
{
    CHOOSECOLORW dialog{};
    dialog.lStructSize = sizeof(dialog);
    dialog.hwndOwner = state.mainWindow;
    dialog.rgbResult = state.effects.tintColor;
    dialog.lpCustColors = state.customColors.data();
    dialog.Flags = CC_RGBINIT | CC_FULLOPEN;
    if (ChooseColorW(&dialog)) {
        state.effects.tintColor = dialog.rgbResult;
        publishEffects(state);
    } else if (CommDlgExtendedError() != 0) {
        setStatus(state, texts::colorPickerFailed);
    }
}

void toggleAutoCollapse(DesktopState& state)
{
    state.view.sidebarPinned = !state.view.sidebarPinned;
    updateSidebarHover(state, state.view.pointerOverNavigation, noCommand);
    repaint(state);
}

void toggleOverlay(DesktopState& state)
{
    state.overlayOn = !state.overlayOn;
    reconcileTargets(state);
    repaint(state);
}

} // namespace

bool isCommandAvailable(const DesktopState& state, int32_t id)
{
    if (state.closing) {
        return false;
    }
    if (isSidebarEntry(id)) {
        return true;
    }
    const PageItem* item = findPageItem(state, id);
    return item && meetsAvailability(state, item->availability);
}

void executeCommand(DesktopState& state, int32_t id)
{
    if (!isCommandAvailable(state, id)) {
        return;
    }
    switch (id) {
    case NavTargets:
    case NavAddWindow:
    case NavAddRegion:
    case NavEffects:
    case NavSettings:
        navigate(state, static_cast<Page>(id), id);
        break;
    case NavOverlay:
        toggleOverlay(state);
        break;
    case TargetRow:
        toggleTargetRow(state);
        break;
    case AddWindow:
        if (state.view.page == TargetsPage) {
            navigate(state, AddWindowPage, StartPicker);
        } else {
            addSelectedCandidate(state);
        }
        break;
    case AddRegion:
        navigate(state, AddRegionPage, StartPicker);
        break;
    case EditEffects:
        navigate(state, EffectsPage, NavEffects);
        break;
    case StartPicker:
        startPickerFromPage(state);
        break;
    case ChooseFromList:
        chooseFromList(state);
        break;
    case Cancel:
        navigate(state, TargetsPage, NavTargets);
        break;
    case DimmingToggle:
        changeEffects(state, [](EffectValues& e) { e.dimming = !e.dimming; });
        break;
    case InversionToggle:
        changeEffects(state, [](EffectValues& e) { e.invert = !e.invert; });
        break;
    case TintToggle:
        changeEffects(state, [](EffectValues& e) { e.tint = !e.tint; });
        break;
    case TintAmber:
    case TintRed:
    case TintGreen:
    case TintBlue:
        state.effects.tintColor = tintPresets[static_cast<size_t>(id - TintAmber)].tintColor;
        publishEffects(state);
        break;
    case TintCustom:
        chooseCustomColor(state);
        break;
    case ResetEffects:
        changeEffects(state, [](EffectValues& e) { e = defaultEffects; });
        break;
    case AutoCollapse:
        toggleAutoCollapse(state);
        break;
    default: // the lists and sliders act through the pointer and keys
        break;
    }
}

void navigate(DesktopState& state, Page page, int32_t focus)
{
    hidePreview(state);
    state.view.focusedItem = focus;
    state.view.page = page;
    state.view.listMode = false;
    state.view.wheelRemainder = 0;
    state.view.hoveredItem = noCommand;
    setStatus(state, L"");
    updateSidebarHover(state, state.view.pointerOverNavigation, noCommand);
}

void setEffectValue(DesktopState& state, int32_t id, int32_t value)
{
    int32_t* member = nullptr;
    int32_t bound = 0;
    if (id == DimmingSlider) {
        member = &state.effects.dimLevel;
        bound = maxDimLevel;
    } else if (id == TintSlider) {
        member = &state.effects.tintAmount;
        bound = maxTintAmount;
    } else {
        return;
    }
    const int32_t clamped = std::clamp(value, 0, bound);
    if (clamped == *member) {
        return;
    }
    *member = clamped;
    publishEffects(state);
}

} // namespace orvalin
