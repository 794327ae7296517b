#include "desktop/captions.h"

#include "desktop/page_items.h"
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

} // namespace

std::wstring_view commandLabel(const DesktopState& state, int32_t id)
{
    const PageItem* item = findPageItem(state, id);
    return item ? item->caption : std::wstring_view();
}

std::wstring pageSubtitle(const DesktopState& state)
{
    return state.view.page == TargetsPage ? targetsSubtitle(state) : std::wstring(pageText(state, Role::Subtitle));
}

std::wstring targetDetail(const DesktopState& state, const Target& target)
{
    return std::wstring(target.window ? texts::windowKind : texts::regionKind) + texts::separator
        + targetStateText(state, target);
}

} // namespace orvalin
