#include "desktop/window_list.h"

#include "desktop/layout.h"
#include "platform/platform.h"

#include <dwmapi.h>

#include <algorithm>
#include <array>

namespace orvalin {
namespace {

constexpr int titleCapacity = 512; // titles are cut to 511 characters

bool mayBeTarget(HWND window)
{
    if (!window || !IsWindowVisible(window) || window == GetShellWindow()) {
        return false;
    }
    DWORD processId = 0;
    GetWindowThreadProcessId(window, &processId);
    // This program's own windows (main window, overlays, pickers) are never targets.
    if (processId == 0 || processId == GetCurrentProcessId()) {
        return false;
    }
    const LONG_PTR extendedStyle = GetWindowLongPtrW(window, GWL_EXSTYLE);
    if (extendedStyle & WS_EX_TOOLWINDOW) {
        return false;
    }
    if (GetWindow(window, GW_OWNER) && !(extendedStyle & WS_EX_APPWINDOW)) {
        return false;
    }
    return !isCloaked(window);
}

} // namespace

bool isCloaked(HWND window)
{
    DWORD cloaked = 0;
    const HRESULT hr = platform::table().dwmGetWindowAttribute(window, DWMWA_CLOAKED, &cloaked, sizeof(cloaked));
    return SUCCEEDED(hr) && cloaked != 0;
}

std::wstring describeCandidate(HWND window)
{
    if (!mayBeTarget(window)) {
        return {};
    }
    std::array<wchar_t, titleCapacity> title{};
    GetWindowTextW(window, title.data(), titleCapacity);
    return title.data();
}

void refreshWindowList(DesktopState& state)
{
    const HWND selected = state.view.selectedCandidate >= 0
        ? state.candidates.at(static_cast<size_t>(state.view.selectedCandidate)).window
        : nullptr;
    state.candidates.clear();
    EnumWindows(
        [](HWND window, LPARAM found) -> BOOL {
            std::wstring title = describeCandidate(window);
            if (!title.empty()) {
                reinterpret_cast<std::vector<WindowCandidate>*>(found)->push_back({window, std::move(title)});
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&state.candidates));
    const auto match = std::find_if(state.candidates.begin(), state.candidates.end(),
                                    [&](const WindowCandidate& c) { return selected && c.window == selected; });
    if (match != state.candidates.end()) {
        state.view.selectedCandidate = static_cast<int32_t>(match - state.candidates.begin());
    } else {
        state.view.selectedCandidate = -1;
        state.view.candidateScroll = 0;
    }
    clampCandidateScroll(state);
    repaint(state);
}

void clampCandidateScroll(DesktopState& state)
{
    const int32_t rows = visibleCandidateRows(state);
    if (state.view.selectedCandidate >= 0) {
        if (state.view.selectedCandidate < state.view.candidateScroll) {
            state.view.candidateScroll = state.view.selectedCandidate;
        } else if (state.view.candidateScroll < state.view.selectedCandidate - rows + 1) {
            state.view.candidateScroll = state.view.selectedCandidate - rows + 1;
        }
    }
    const int32_t last = std::max(0, static_cast<int32_t>(state.candidates.size()) - rows);
    state.view.candidateScroll = std::clamp(state.view.candidateScroll, 0, last);
}

} // namespace orvalin
