#pragma once

// Every user action of the main window, whether it is available, and running it.

#include "desktop/state.h"

#include <cstdint>
#include <string>

namespace orvalin {

// Also the interactive item that carries the action; 0 to 5 equal the page ids.
enum CommandId : int32_t {
    NavTargets = 0,
    NavAddWindow = 1,
    NavAddRegion = 2,
    NavEffects = 3,
    NavOverlay = 4,
    NavSettings = 5,
    TargetRow = 6,
    AddWindow = 7,
    AddRegion = 8,
    EditEffects = 9,
    StartPicker = 10,
    ChooseFromList = 11,
    Cancel = 12,
    WindowList = 13,
    DimmingToggle = 14,
    DimmingSlider = 15,
    InversionToggle = 16,
    TintToggle = 17,
    TintSlider = 18,
    TintAmber = 19,
    TintRed = 20,
    TintGreen = 21,
    TintBlue = 22,
    TintCustom = 23,
    ResetEffects = 24,
    AutoCollapse = 25,
};

inline constexpr int32_t commandCount = 26;
inline constexpr int32_t noCommand = -1;

inline bool isSidebarEntry(int32_t id)
{
    return id >= NavTargets && id <= NavSettings;
}

bool isCommandAvailable(const DesktopState& state, int32_t id);

// Does nothing when the command is not available now.
void executeCommand(DesktopState& state, int32_t id);

void navigate(DesktopState& state, Page page, int32_t focus);

// For the two sliders; clamps, and publishes only a changed value.
void setEffectValue(DesktopState& state, int32_t id, int32_t value);

} // namespace orvalin
