#include "tests/support/display_stacking.h"

#include "devhost/bands.h"
#include "devhost/x_display.h"
#include "tests/support/wait.h"

#include <cstdint>
#include <map>
#include <vector>

namespace orvalin::testing {
namespace {

struct Shown {
    HWND window;
    uintptr_t xWindow;
};

std::vector<Shown> visibleTopFirst()
{
    std::vector<Shown> windows;
    EnumWindows(
        [](HWND window, LPARAM context) -> BOOL {
            if (IsWindowVisible(window)) {
                if (const uintptr_t xWindow = devhost::xWindowOf(window)) {
                    reinterpret_cast<std::vector<Shown>*>(context)->push_back({window, xWindow});
                }
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

std::string describe(HWND window)
{
    wchar_t className[64] = L"";
    wchar_t title[64] = L"";
    GetClassNameW(window, className, 64);
    GetWindowTextW(window, title, 64);
    std::string text;
    for (const wchar_t* c = className; *c; ++c) {
        text += static_cast<char>(*c < 128 ? *c : '?');
    }
    text += " \"";
    for (const wchar_t* c = title; *c; ++c) {
        text += static_cast<char>(*c < 128 ? *c : '?');
    }
    return text + "\"";
}

} // namespace

std::string displayStackingDifference()
{
    const std::optional<std::vector<uintptr_t>> bottomFirst = devhost::displayStacking();
    if (!bottomFirst) {
        return "the display's stacking could not be read";
    }
    std::map<uintptr_t, size_t> height;
    for (size_t i = 0; i < bottomFirst->size(); ++i) {
        height[(*bottomFirst)[i]] = i;
    }
    const Shown* above = nullptr;
    for (const Shown& shown : visibleTopFirst()) {
        const auto found = height.find(shown.xWindow);
        if (found == height.end()) {
            continue;
        }
        if (above && height[above->xWindow] < found->second) {
            return "the display has " + describe(shown.window) + " above " + describe(above->window)
                   + ", Wine's z-order below it";
        }
        above = &shown;
    }
    return {};
}

bool displayShowsZOrder()
{
    return waitUntil([] { return displayStackingDifference().empty(); });
}

} // namespace orvalin::testing
