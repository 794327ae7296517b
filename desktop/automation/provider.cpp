#include "desktop/automation/provider.h"

#include "base/errors.h"
#include "desktop/commands.h"
#include "desktop/control.h"
#include "desktop/layout.h"
#include "desktop/pickers.h"
#include "desktop/tint_presets.h"
#include "platform/platform.h"

#include <oleauto.h>

#include <algorithm>
#include <cmath>
#include <new>

using Microsoft::WRL::ComPtr;

namespace orvalin::automation {
namespace {

constexpr double sliderLargeChange = 10;

bool supports(Role role, PATTERNID pattern)
{
    switch (pattern) {
    case UIA_InvokePatternId:
        return role == Role::Button || role == Role::RemoveButton;
    case UIA_TogglePatternId:
        return role == Role::Switch || role == Role::OverlayEntry || role == Role::TargetItem;
    case UIA_RangeValuePatternId:
        return role == Role::Slider;
    case UIA_SelectionPatternId:
        return role == Role::Navigation || role == Role::WindowList;
    case UIA_SelectionItemPatternId:
        return role == Role::PageEntry || role == Role::Swatch || role == Role::WindowItem;
    default:
        return false;
    }
}

struct PatternInterface {
    PATTERNID pattern;
    IID iid;
};

const PatternInterface patternInterfaces[] = {
    {UIA_InvokePatternId, __uuidof(IInvokeProvider)},
    {UIA_TogglePatternId, __uuidof(IToggleProvider)},
    {UIA_RangeValuePatternId, __uuidof(IRangeValueProvider)},
    {UIA_SelectionPatternId, __uuidof(ISelectionProvider)},
    {UIA_SelectionItemPatternId, __uuidof(ISelectionItemProvider)},
};

// The interface of a pattern the element has, or null.
IUnknown* patternInterface(ElementProvider& element, PATTERNID pattern)
{
    if (!supports(element.key().role, pattern)) {
        return nullptr;
    }
    switch (pattern) {
    case UIA_InvokePatternId:
        return static_cast<IInvokeProvider*>(&element);
    case UIA_TogglePatternId:
        return static_cast<IToggleProvider*>(&element);
    case UIA_RangeValuePatternId:
        return static_cast<IRangeValueProvider*>(&element);
    case UIA_SelectionPatternId:
        return static_cast<ISelectionProvider*>(&element);
    default:
        return static_cast<ISelectionItemProvider*>(&element);
    }
}

bool isEnabled(const DesktopState& state, const ElementKey& key)
{
    const int32_t command = commandOf(key);
    return command == noCommand || isCommandAvailable(state, command);
}

bool isFocusable(const DesktopState& state, const ElementKey& key)
{
    return commandOf(key) != noCommand && key.role != Role::RemoveButton && isEnabled(state, key);
}

uia::ToggleState toggleStateOf(const DesktopState& state, const ElementKey& key)
{
    bool on = false;
    switch (key.item) {
    case NavOverlay:
        on = state.overlayOn;
        break;
    case DimmingToggle:
        on = state.effects.dimming;
        break;
    case InversionToggle:
        on = state.effects.invert;
        break;
    case TintToggle:
        on = state.effects.tint;
        break;
    case AutoCollapse:
        on = !state.view.sidebarPinned; // the switch shows auto-collapse
        break;
    default: {
        const Target* target = targetOf(state, key);
        on = target && target->enabled && !target->failed;
        break;
    }
    }
    return on ? uia::ToggleState_On : uia::ToggleState_Off;
}

int32_t sliderValue(const DesktopState& state, int32_t id)
{
    return id == DimmingSlider ? state.effects.dimLevel : state.effects.tintAmount;
}

int32_t sliderMaximum(int32_t id)
{
    return id == DimmingSlider ? maxDimLevel : maxTintAmount;
}

bool isSelected(const DesktopState& state, const ElementKey& key)
{
    switch (key.role) {
    case Role::PageEntry:
        return state.view.page == key.item;
    case Role::Swatch:
        return state.effects.tintColor == tintPresets[static_cast<size_t>(key.item - TintAmber)].tintColor;
    default:
        return candidateOf(state, key) == state.view.selectedCandidate && state.view.selectedCandidate >= 0;
    }
}

UiaRect screenRect(const DesktopState& state, const D2D1_RECT_F& rect)
{
    POINT origin{};
    ClientToScreen(state.mainWindow, &origin);
    const double scale = GetDpiForWindow(state.mainWindow) / 96.0;
    return {origin.x + rect.left * scale, origin.y + rect.top * scale, (rect.right - rect.left) * scale,
            (rect.bottom - rect.top) * scale};
}

D2D1_POINT_2F clientPointInDips(const DesktopState& state, double x, double y)
{
    POINT origin{};
    ClientToScreen(state.mainWindow, &origin);
    const double scale = 96.0 / GetDpiForWindow(state.mainWindow);
    return {static_cast<float>((x - origin.x) * scale), static_cast<float>((y - origin.y) * scale)};
}

HRESULT setBstr(VARIANT& value, std::wstring_view text)
{
    value.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    if (!value.bstrVal) {
        return E_OUTOFMEMORY;
    }
    value.vt = VT_BSTR;
    return S_OK;
}

void setBool(VARIANT& value, bool flag)
{
    value.vt = VT_BOOL;
    value.boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

void setInt(VARIANT& value, int32_t number)
{
    value.vt = VT_I4;
    value.lVal = number;
}

template <typename Value>
HRESULT storeTo(Value* out, Value value)
{
    if (!out) {
        return E_INVALIDARG;
    }
    *out = value;
    return S_OK;
}

} // namespace

ElementProvider::ElementProvider(std::shared_ptr<Host> host, const ElementKey& key)
    : host_(std::move(host)), key_(key)
{
}

void* ElementProvider::findInterface(REFIID iid)
{
    if (iid == __uuidof(IRawElementProviderFragmentRoot) && key_.role != Role::Window) {
        return nullptr;
    }
    for (const PatternInterface& entry : patternInterfaces) {
        if (iid == entry.iid) {
            return patternInterface(*this, entry.pattern);
        }
    }
    return ComObject::findInterface(iid);
}

HRESULT ElementProvider::withElement(const std::function<HRESULT(DesktopState&, const Tree&, int32_t)>& body)
{
    return host_->run([&](DesktopState& state) {
        const Tree tree = buildTree(state);
        const int32_t index = find(tree, key_);
        return index < 0 ? uia::elementNotAvailable : body(state, tree, index);
    });
}

HRESULT ElementProvider::act(const std::function<void(DesktopState&)>& action)
{
    return withElement([&](DesktopState& state, const Tree&, int32_t) {
        if (!isEnabled(state, key_)) {
            return uia::elementNotEnabled;
        }
        action(state);
        host_->announceChanges(state);
        return S_OK;
    });
}

template <typename Value>
HRESULT ElementProvider::answer(Value* out, Value value)
{
    if (!out) {
        return E_INVALIDARG;
    }
    return withElement([&](DesktopState&, const Tree&, int32_t) { return storeTo(out, value); });
}

HRESULT ElementProvider::returnElement(const Tree& tree, int32_t index, IRawElementProviderFragment** element)
{
    if (index >= 0) {
        *element = host_->element(tree[static_cast<size_t>(index)].key).Detach();
    }
    return S_OK;
}

HRESULT ElementProvider::get_ProviderOptions(ProviderOptions* options)
{
    return storeTo(options, ProviderOptions_ServerSideProvider);
}

HRESULT ElementProvider::GetPatternProvider(PATTERNID pattern, IUnknown** provider)
{
    if (!provider) {
        return E_INVALIDARG;
    }
    *provider = nullptr;
    return withElement([&](DesktopState&, const Tree&, int32_t) {
        *provider = patternInterface(*this, pattern);
        if (*provider) {
            AddRef();
        }
        return S_OK; // a pattern the element lacks is a null answer, not an error
    });
}

HRESULT ElementProvider::GetPropertyValue(PROPERTYID property, VARIANT* value)
{
    if (!value) {
        return E_INVALIDARG;
    }
    VariantInit(value);
    return withElement([&](DesktopState& state, const Tree& tree, int32_t index) {
        const Element& element = tree[static_cast<size_t>(index)];
        switch (property) {
        case UIA_NamePropertyId:
            return setBstr(*value, element.name);
        case UIA_ControlTypePropertyId:
            setInt(*value, element.controlType);
            return S_OK;
        case UIA_IsEnabledPropertyId:
            setBool(*value, isEnabled(state, key_));
            return S_OK;
        case UIA_IsKeyboardFocusablePropertyId:
            setBool(*value, isFocusable(state, key_));
            return S_OK;
        case UIA_HasKeyboardFocusPropertyId:
            setBool(*value, focusedElement(state, tree) == index);
            return S_OK;
        case UIA_ItemStatusPropertyId:
            return element.itemStatus.empty() ? S_OK : setBstr(*value, element.itemStatus);
        case UIA_LiveSettingPropertyId:
            if (key_.role == Role::Status) {
                setInt(*value, uia::politeLiveSetting);
            }
            return S_OK;
        default:
            return S_OK; // VT_EMPTY: the property is not supported
        }
    });
}

HRESULT ElementProvider::get_HostRawElementProvider(IRawElementProviderSimple** provider)
{
    if (!provider) {
        return E_INVALIDARG;
    }
    *provider = nullptr;
    if (key_.role != Role::Window) {
        return S_OK;
    }
    return host_->run([&](DesktopState&) { return platform::table().uiaHostProviderFromHwnd(host_->window(), provider); });
}

HRESULT ElementProvider::Navigate(NavigateDirection direction, IRawElementProviderFragment** element)
{
    if (!element) {
        return E_INVALIDARG;
    }
    *element = nullptr;
    return withElement([&](DesktopState&, const Tree& tree, int32_t index) {
        const auto count = static_cast<int32_t>(tree.size());
        const int32_t parent = tree[static_cast<size_t>(index)].parent;
        switch (direction) {
        case NavigateDirection_Parent:
            return returnElement(tree, parent, element);
        case NavigateDirection_FirstChild:
            for (int32_t i = index + 1; i < count; ++i) {
                if (tree[static_cast<size_t>(i)].parent == index) {
                    return returnElement(tree, i, element);
                }
            }
            return S_OK;
        case NavigateDirection_LastChild:
            for (int32_t i = count - 1; i > index; --i) {
                if (tree[static_cast<size_t>(i)].parent == index) {
                    return returnElement(tree, i, element);
                }
            }
            return S_OK;
        case NavigateDirection_NextSibling:
            for (int32_t i = index + 1; parent >= 0 && i < count; ++i) {
                if (tree[static_cast<size_t>(i)].parent == parent) {
                    return returnElement(tree, i, element);
                }
            }
            return S_OK;
        case NavigateDirection_PreviousSibling:
            for (int32_t i = index - 1; parent >= 0 && i > parent; --i) {
                if (tree[static_cast<size_t>(i)].parent == parent) {
                    return returnElement(tree, i, element);
                }
            }
            return S_OK;
        default:
            return E_INVALIDARG;
        }
    });
}

// From the key alone, so that it stays the same for the element's whole life.
HRESULT ElementProvider::GetRuntimeId(SAFEARRAY** id)
{
    if (!id) {
        return E_INVALIDARG;
    }
    *id = nullptr;
    if (key_.role == Role::Window) {
        return S_OK; // the window's own provider gives the root its id
    }
    const auto window = reinterpret_cast<uintptr_t>(key_.window);
    const int parts[] = {uia::appendRuntimeId,
                         static_cast<int>(key_.role),
                         key_.item,
                         key_.page * 2 + (key_.listMode ? 1 : 0),
                         static_cast<int>(window & 0xFFFFFFFF),
                         static_cast<int>(window >> 32),
                         key_.region.left,
                         key_.region.top};
    SAFEARRAY* array = SafeArrayCreateVector(VT_I4, 0, static_cast<ULONG>(std::size(parts)));
    if (!array) {
        return E_OUTOFMEMORY;
    }
    for (LONG i = 0; i < static_cast<LONG>(std::size(parts)); ++i) {
        SafeArrayPutElement(array, &i, const_cast<int*>(&parts[i]));
    }
    *id = array;
    return S_OK;
}

HRESULT ElementProvider::get_BoundingRectangle(UiaRect* rect)
{
    if (!rect) {
        return E_INVALIDARG;
    }
    *rect = {};
    return withElement([&](DesktopState& state, const Tree& tree, int32_t index) {
        *rect = screenRect(state, key_.role == Role::Window ? D2D1_RECT_F{0, 0, clientSizeInDips(state).width,
                                                                           clientSizeInDips(state).height}
                                                            : tree[static_cast<size_t>(index)].rect);
        return S_OK;
    });
}

HRESULT ElementProvider::GetEmbeddedFragmentRoots(SAFEARRAY** roots)
{
    return storeTo<SAFEARRAY*>(roots, nullptr);
}

HRESULT ElementProvider::SetFocus()
{
    return withElement([&](DesktopState& state, const Tree&, int32_t) {
        if (!isFocusable(state, key_)) {
            return uia::invalidOperation;
        }
        ::SetFocus(state.mainWindow);
        state.view.focusedItem = key_.item;
        if (key_.role == Role::TargetItem) {
            state.view.selectedTarget = targetOf(state, key_);
        } else if (key_.role == Role::WindowItem) {
            previewCandidate(state, candidateOf(state, key_));
        }
        repaint(state);
        host_->announceChanges(state);
        return S_OK;
    });
}

HRESULT ElementProvider::get_FragmentRoot(IRawElementProviderFragmentRoot** root)
{
    if (!root) {
        return E_INVALIDARG;
    }
    *root = nullptr;
    return host_->run([&](DesktopState&) {
        *root = host_->element({Role::Window}).Detach();
        return S_OK;
    });
}

HRESULT ElementProvider::ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** element)
{
    if (!element) {
        return E_INVALIDARG;
    }
    *element = nullptr;
    return withElement([&](DesktopState& state, const Tree& tree, int32_t) {
        return returnElement(tree, elementAt(state, tree, clientPointInDips(state, x, y)), element);
    });
}

HRESULT ElementProvider::GetFocus(IRawElementProviderFragment** element)
{
    if (!element) {
        return E_INVALIDARG;
    }
    *element = nullptr;
    return withElement([&](DesktopState& state, const Tree& tree, int32_t) {
        return returnElement(tree, focusedElement(state, tree), element);
    });
}

HRESULT ElementProvider::Invoke()
{
    return act([&](DesktopState& state) {
        if (key_.role == Role::RemoveButton) {
            toggleTarget(state, targetOf(state, key_), true);
        } else {
            executeCommand(state, key_.item);
        }
    });
}

HRESULT ElementProvider::Toggle()
{
    return act([&](DesktopState& state) {
        if (key_.role == Role::TargetItem) {
            toggleTarget(state, targetOf(state, key_), false);
        } else {
            executeCommand(state, key_.item);
        }
    });
}

HRESULT ElementProvider::get_ToggleState(uia::ToggleState* toggleState)
{
    if (!toggleState) {
        return E_INVALIDARG;
    }
    return withElement([&](DesktopState& state, const Tree&, int32_t) { return storeTo(toggleState, toggleStateOf(state, key_)); });
}

HRESULT ElementProvider::SetValue(double value)
{
    const int32_t id = key_.item;
    if (!(value >= 0 && value <= sliderMaximum(id))) { // NaN too
        return E_INVALIDARG;
    }
    return act([&](DesktopState& state) { setEffectValue(state, id, static_cast<int32_t>(std::lround(value))); });
}

HRESULT ElementProvider::get_Value(double* value)
{
    if (!value) {
        return E_INVALIDARG;
    }
    return withElement([&](DesktopState& state, const Tree&, int32_t) {
        return storeTo(value, static_cast<double>(sliderValue(state, key_.item)));
    });
}

HRESULT ElementProvider::get_IsReadOnly(BOOL* readOnly)
{
    return answer<BOOL>(readOnly, FALSE);
}

HRESULT ElementProvider::get_Maximum(double* maximum)
{
    return answer(maximum, static_cast<double>(sliderMaximum(key_.item)));
}

HRESULT ElementProvider::get_Minimum(double* minimum)
{
    return answer(minimum, 0.0);
}

HRESULT ElementProvider::get_LargeChange(double* change)
{
    return answer(change, sliderLargeChange);
}

HRESULT ElementProvider::get_SmallChange(double* change)
{
    return answer(change, 1.0);
}

HRESULT ElementProvider::GetSelection(SAFEARRAY** selection)
{
    if (!selection) {
        return E_INVALIDARG;
    }
    *selection = nullptr;
    return withElement([&](DesktopState& state, const Tree& tree, int32_t index) {
        std::vector<ComPtr<ElementProvider>> selected;
        for (const Element& element : tree) {
            if (element.parent == index && isSelected(state, element.key)) {
                selected.push_back(host_->element(element.key));
            }
        }
        SAFEARRAY* array = SafeArrayCreateVector(VT_UNKNOWN, 0, static_cast<ULONG>(selected.size()));
        if (!array) {
            return E_OUTOFMEMORY;
        }
        for (LONG i = 0; i < static_cast<LONG>(selected.size()); ++i) {
            SafeArrayPutElement(array, &i, static_cast<IRawElementProviderSimple*>(selected[static_cast<size_t>(i)].Get()));
        }
        *selection = array;
        return S_OK;
    });
}

HRESULT ElementProvider::get_CanSelectMultiple(BOOL* multiple)
{
    return answer<BOOL>(multiple, FALSE);
}

HRESULT ElementProvider::get_IsSelectionRequired(BOOL* required)
{
    return answer<BOOL>(required, key_.role == Role::Navigation);
}

HRESULT ElementProvider::Select()
{
    return act([&](DesktopState& state) {
        if (key_.role == Role::WindowItem) {
            previewCandidate(state, candidateOf(state, key_));
        } else {
            executeCommand(state, key_.item);
        }
    });
}

// One entry is selected at a time: only the selection there is may be kept.
HRESULT ElementProvider::AddToSelection()
{
    return withElement([&](DesktopState& state, const Tree&, int32_t) {
        return isSelected(state, key_) ? S_OK : uia::invalidOperation;
    });
}

HRESULT ElementProvider::RemoveFromSelection()
{
    return withElement([&](DesktopState& state, const Tree&, int32_t) {
        return isSelected(state, key_) ? uia::invalidOperation : S_OK;
    });
}

HRESULT ElementProvider::get_IsSelected(BOOL* selected)
{
    if (!selected) {
        return E_INVALIDARG;
    }
    return withElement([&](DesktopState& state, const Tree&, int32_t) { return storeTo<BOOL>(selected, isSelected(state, key_)); });
}

HRESULT ElementProvider::get_SelectionContainer(IRawElementProviderSimple** container)
{
    if (!container) {
        return E_INVALIDARG;
    }
    *container = nullptr;
    return withElement([&](DesktopState&, const Tree& tree, int32_t index) {
        if (key_.role != Role::Swatch) {
            *container = host_->element(tree[static_cast<size_t>(tree[static_cast<size_t>(index)].parent)].key).Detach();
        }
        return S_OK;
    });
}

} // namespace orvalin::automation
