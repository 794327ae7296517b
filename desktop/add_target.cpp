#include "desktop/add_target.h"

#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/pickers.h"
#include "desktop/texts.h"
#include "desktop/window_list.h"
#include "model/monitors.h"

#include <algorithm>
#include <memory>
#include <string>

namespace orvalin {
namespace {

constexpr wchar_t regionNamePrefix[] = L"Desktop region ";

// The refusal of a request that clashes with the list, or null.
const wchar_t* clashWithTargets(const DesktopState& state, const AddRequest& request)
{
    for (const auto& target : state.targets) {
        if (request.window) {
            if (!target->removed && target->window == request.window) {
                return texts::alreadyListed;
            }
        } else if (!target->window) {
            // Removed regions still in the list count: their overlays may still be up.
            RECT overlap{};
            if (IntersectRect(&overlap, &request.region, &target->region)) {
                return texts::regionOverlaps;
            }
        }
    }
    return nullptr;
}

// Names a window target; returns the refusal, or null.
const wchar_t* describeWindowTarget(Target& target)
{
    target.name = describeCandidate(target.window);
    GetWindowThreadProcessId(target.window, &target.processId);
    return target.name.empty() || target.processId == 0 ? texts::windowUnavailable : nullptr;
}

// Names a region target; returns the refusal, or null.
const wchar_t* describeRegionTarget(DesktopState& state, Target& target)
{
    if (!monitorForRegion(target.region)) {
        return texts::regionNotOnOneMonitor;
    }
    target.name = regionNamePrefix + std::to_wstring(state.nextRegionNumber++);
    return nullptr;
}

void accept(DesktopState& state, std::unique_ptr<Target> target)
{
    state.view.selectedTarget = target.get();
    state.targets.push_back(std::move(target));
    hidePreview(state);
    state.view.focusedItem = TargetRow;
    state.view.page = TargetsPage;
    state.view.targetScroll = std::max(0, visibleTargetCount(state) - visibleTargetRows(state));
    setStatus(state, L"");
    reconcileTargets(state);
}

} // namespace

void addTarget(DesktopState& state, const AddRequest& request)
{
    if (const wchar_t* refusal = clashWithTargets(state, request)) {
        setStatus(state, refusal);
        return;
    }
    auto target = std::make_unique<Target>();
    target->window = request.window;
    target->region = request.region;
    const wchar_t* refusal =
        request.window ? describeWindowTarget(*target) : describeRegionTarget(state, *target);
    if (refusal) {
        setStatus(state, refusal);
        return;
    }
    accept(state, std::move(target));
}

} // namespace orvalin
