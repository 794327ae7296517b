#pragma once

// Fault injection: a test makes a stand-in entry point fail, once or always, so that
// every failure path of the program can be driven.

#include <windows.h>

#include <cstdint>

namespace orvalin::devhost {

enum class EntryPoint {
    // Platform table entries that report failure through the last error.
    SetWindowDisplayAffinity,
    GetWindowDisplayAffinity,
    SetProcessDpiAwarenessContext,
    SetWinEventHook,
    UnhookWinEvent,
    // Entries and methods that return an HRESULT.
    DwmGetWindowAttribute,
    RoGetActivationFactory,
    CreateDirect3D11DeviceFromDXGIDevice,
    IsSupported,
    CreateForWindow,
    CreateForMonitor,
    ItemSize,
    AddClosed,
    RemoveClosed,
    CreateFreeThreaded,
    Recreate,
    TryGetNextFrame,
    AddFrameArrived,
    RemoveFrameArrived,
    CreateCaptureSession,
    PoolClose,
    SetCursorCapture,
    SetBorderRequired,
    SetMinUpdateInterval,
    StartCapture,
    SessionClose,
    FrameSurface,
    FrameSystemRelativeTime,
    FrameContentSize,
    FrameClose,
    SurfaceGetInterface,
    DCompositionCreateDevice,
    CreateTargetForHwnd,
    CreateVisual,
    SetRoot,
    AddVisual,
    SetContent,
    SetTransform,
    Commit,
    CreateSwapChainForComposition,
    Present,
    GetBuffer,
    CreateVirtualDesktopManager,
    GetWindowDesktopId,
    MoveWindowToDesktop,
};

enum class Repeat { Once, Always };

// From now on the entry fails with `code`: its HRESULT, or for the entries that
// report through the last error, that error.
void injectFault(EntryPoint entry, uint32_t code, Repeat repeat = Repeat::Once);

// From now on a window's capture comes this many pixels inside its frame bounds on
// every side, as some captures on Windows do, so that its frames fit none of its
// rectangles; 0 captures as the stand-in does by itself.
void injectCaptureInset(int pixels);

// Every entry works again, and captures come without an inset.
void clearFaults();

// For the capture stand-in: the inset injected, else 0.
int captureInset();

// For the stand-ins: the HRESULT of a fault due at this entry, else S_OK.
HRESULT faultResult(EntryPoint entry);

// For the stand-ins: true, with the last error set, when a fault is due at this entry.
bool faultSetsLastError(EntryPoint entry);

} // namespace orvalin::devhost
