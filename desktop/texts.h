#pragma once

// The texts the main window shows. The page names are with the pages (view_state.h).

namespace orvalin::texts {

// Status line.
inline constexpr wchar_t closing[] = L"Closing Orvalin\u2026";
inline constexpr wchar_t operationFailed[] = L"Orvalin could not complete the operation.";
inline constexpr wchar_t noWindowPicked[] = L"Click an application title bar or choose from the list.";
inline constexpr wchar_t pickWindowPrompt[] = L"Click an application title bar. Press Esc to cancel.";
inline constexpr wchar_t pickRegionPrompt[] = L"Drag a rectangle on one monitor. Press Esc to cancel.";
inline constexpr wchar_t alreadyListed[] = L"That window is already in Targets.";
inline constexpr wchar_t regionOverlaps[] = L"Draw a region that does not overlap an existing region.";
inline constexpr wchar_t windowUnavailable[] = L"That window is no longer available.";
inline constexpr wchar_t regionNotOnOneMonitor[] = L"Draw a region contained in one monitor.";
inline constexpr wchar_t windowClosed[] = L"That window closed. Choose another window.";
inline constexpr wchar_t colorPickerFailed[] = L"Could not open the color picker.";
inline constexpr wchar_t captureEnded[] = L"Capture ended. Re-enable the target to retry.";
inline constexpr wchar_t startFailed[] = L"Could not start capture. Re-enable the target to retry.";
inline constexpr wchar_t workerFailed[] = L"Could not start or continue capture.";

// Sidebar, hint and header.
inline constexpr wchar_t overlayEntryOn[] = L"Overlay on";
inline constexpr wchar_t overlayEntryOff[] = L"Overlay off";
inline constexpr wchar_t pillActive[] = L"Active";
inline constexpr wchar_t pillIdle[] = L"Idle";
inline constexpr wchar_t pillOverlayOff[] = L"Overlay off";

// Targets page.
inline constexpr wchar_t oneTarget[] = L" TARGET";
inline constexpr wchar_t manyTargets[] = L" TARGETS";
inline constexpr wchar_t separator[] = L"  \u00B7  ";
inline constexpr wchar_t activeSuffix[] = L" ACTIVE";
inline constexpr wchar_t noTargets[] = L"Add a window or region to get started.";
inline constexpr wchar_t windowKind[] = L"Window";
inline constexpr wchar_t regionKind[] = L"Region";
inline constexpr wchar_t stateFailed[] = L"Capture unavailable";
inline constexpr wchar_t stateDisabled[] = L"Disabled";
inline constexpr wchar_t stateOverlayOff[] = L"Overlay off";
inline constexpr wchar_t stateMinimized[] = L"Minimized";
inline constexpr wchar_t stateRestarting[] = L"Starting again after the graphics device was lost";
inline constexpr wchar_t stateActive[] = L"Active";
inline constexpr wchar_t addWindowButton[] = L"+  Add window";
inline constexpr wchar_t addRegionButton[] = L"+  Add region";
inline constexpr wchar_t editEffectsLink[] = L"Edit effects  \u203A";
inline constexpr wchar_t sharedEffectsNote[] = L"All targets use shared effects.";

// Add window and Add region pages.
inline constexpr wchar_t pickByTitleBar[] = L"Pick by title bar";
inline constexpr wchar_t addSelected[] = L"Add selected";
inline constexpr wchar_t cancel[] = L"Cancel";
inline constexpr wchar_t noWindowsAvailable[] = L"No windows available";
inline constexpr wchar_t selectWindowHeading[] = L"Select a window";
inline constexpr wchar_t drawRegionHeading[] = L"Draw a region";
inline constexpr wchar_t selectWindowDescription[] = L"Click the application's title bar.";
inline constexpr wchar_t drawRegionDescription[] = L"Drag a rectangle around the area to target.";
inline constexpr wchar_t startWindowSelection[] = L"Start window selection";
inline constexpr wchar_t startDrawing[] = L"Start drawing";
inline constexpr wchar_t chooseFromList[] = L"Choose from list";

// Settings page.
inline constexpr wchar_t appearance[] = L"APPEARANCE";
inline constexpr wchar_t autoCollapse[] = L"Auto-collapse sidebar";
inline constexpr wchar_t autoCollapseDescription[] = L"Expand when hovering over navigation.";
inline constexpr wchar_t shortcutsCaption[] = L"SHORTCUTS";
inline constexpr wchar_t shortcutActive[] = L"Active";
inline constexpr wchar_t shortcutInUse[] = L"In use by another program";

// The system-wide shortcuts: their names, what they do, and the status line when taken.
inline constexpr wchar_t dimShortcut[] = L"Win+Ctrl+Shift+D";
inline constexpr wchar_t dimShortcutDescription[] = L"Add or remove the window you are in.";
inline constexpr wchar_t overlayShortcut[] = L"Win+Ctrl+Shift+O";
inline constexpr wchar_t overlayShortcutDescription[] = L"Switch the overlay on or off.";
inline constexpr wchar_t shortcutNamesJoin[] = L" and ";
inline constexpr wchar_t oneShortcutTaken[] = L" is in use by another program.";
inline constexpr wchar_t shortcutsTaken[] = L" are in use by another program.";

// Effects page.
inline constexpr wchar_t effectsCaption[] = L"Applied to all enabled targets.";
inline constexpr wchar_t resetEffects[] = L"Reset Effects";
inline constexpr wchar_t dimming[] = L"Dimming";
inline constexpr wchar_t inversion[] = L"RGB inversion";
inline constexpr wchar_t tint[] = L"Color tint";
inline constexpr wchar_t customSwatch[] = L"Custom";

} // namespace orvalin::texts
