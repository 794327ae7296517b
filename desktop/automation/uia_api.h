#pragma once

// The UI Automation provider ABI the program implements. MinGW-w64 declares the three
// fragment interfaces and the property and pattern ids; the pattern interfaces, the
// control type and event ids and the error codes are declared here from their ABI.

#include "base/uuid.h"

#include <windows.h>
#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

namespace orvalin::uia {

inline constexpr LONG rootObjectId = -25; // UiaRootObjectId
inline constexpr int appendRuntimeId = 3; // UiaAppendRuntimeId

inline constexpr HRESULT elementNotEnabled = static_cast<HRESULT>(0x80040200);   // UIA_E_ELEMENTNOTENABLED
inline constexpr HRESULT elementNotAvailable = static_cast<HRESULT>(0x80040201); // UIA_E_ELEMENTNOTAVAILABLE
inline constexpr HRESULT invalidOperation = static_cast<HRESULT>(0x80131509);    // UIA_E_INVALIDOPERATION
inline constexpr HRESULT timeout = static_cast<HRESULT>(0x80131505);             // UIA_E_TIMEOUT

// Control types.
inline constexpr CONTROLTYPEID buttonControl = 50000;
inline constexpr CONTROLTYPEID listItemControl = 50007;
inline constexpr CONTROLTYPEID listControl = 50008;
inline constexpr CONTROLTYPEID radioButtonControl = 50013;
inline constexpr CONTROLTYPEID sliderControl = 50015;
inline constexpr CONTROLTYPEID textControl = 50020;
inline constexpr CONTROLTYPEID windowControl = 50032;

// Events.
inline constexpr EVENTID focusChangedEvent = 20005;      // UIA_AutomationFocusChangedEventId
inline constexpr EVENTID liveRegionChangedEvent = 20024; // UIA_LiveRegionChangedEventId

inline constexpr int politeLiveSetting = 1; // LiveSetting Polite

// NotificationKind and NotificationProcessing.
inline constexpr int notificationKindOther = 4;
inline constexpr int notificationProcessingMostRecent = 3;

enum ToggleState : int {
    ToggleState_Off = 0,
    ToggleState_On = 1,
    ToggleState_Indeterminate = 2,
};

} // namespace orvalin::uia

struct IInvokeProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Invoke() = 0;
};

struct IToggleProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Toggle() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ToggleState(orvalin::uia::ToggleState* state) = 0;
};

struct IRangeValueProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE SetValue(double value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Value(double* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Maximum(double* maximum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Minimum(double* minimum) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_LargeChange(double* change) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SmallChange(double* change) = 0;
};

struct ISelectionProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** selection) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* multiple) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* required) = 0;
};

struct ISelectionItemProvider : public IUnknown
{
    virtual HRESULT STDMETHODCALLTYPE Select() = 0;
    virtual HRESULT STDMETHODCALLTYPE AddToSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE RemoveFromSelection() = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** container) = 0;
};

ORVALIN_UUID(IInvokeProvider, "54fcb24b-e18e-47a2-b4d3-eccbe77599a2")
ORVALIN_UUID(IToggleProvider, "56d00bd0-c4f4-433c-a836-1a52a57e0892")
ORVALIN_UUID(IRangeValueProvider, "36dc7aef-33e6-4691-afe1-2be7274b3d33")
ORVALIN_UUID(ISelectionProvider, "fb8b03af-3bdf-48d4-bd36-1a65793be168")
ORVALIN_UUID(ISelectionItemProvider, "2acad808-b2d4-452d-a407-91ff1ad167b2")
