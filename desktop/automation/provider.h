#pragma once

// The UI Automation provider of one element of the main window's tree, with its
// patterns; it reaches the state only through its host.

#include "base/com_object.h"
#include "desktop/automation/host.h"
#include "desktop/automation/tree.h"
#include "desktop/automation/uia_api.h"
#include "desktop/state.h"

#include <wrl/client.h>

#include <functional>
#include <memory>

namespace orvalin::automation {

class ElementProvider final
    : public ComObject<IRawElementProviderSimple, IRawElementProviderFragment, IRawElementProviderFragmentRoot,
                       IInvokeProvider, IToggleProvider, IRangeValueProvider, ISelectionProvider,
                       ISelectionItemProvider> {
public:
    ElementProvider(std::shared_ptr<Host> host, const ElementKey& key);
    ElementProvider(const ElementProvider&) = delete;
    ElementProvider& operator=(const ElementProvider&) = delete;

    const ElementKey& key() const noexcept { return key_; }

    // IRawElementProviderSimple
    HRESULT STDMETHODCALLTYPE get_ProviderOptions(ProviderOptions* options) override;
    HRESULT STDMETHODCALLTYPE GetPatternProvider(PATTERNID pattern, IUnknown** provider) override;
    HRESULT STDMETHODCALLTYPE GetPropertyValue(PROPERTYID property, VARIANT* value) override;
    HRESULT STDMETHODCALLTYPE get_HostRawElementProvider(IRawElementProviderSimple** provider) override;

    // IRawElementProviderFragment
    HRESULT STDMETHODCALLTYPE Navigate(NavigateDirection direction, IRawElementProviderFragment** element) override;
    HRESULT STDMETHODCALLTYPE GetRuntimeId(SAFEARRAY** id) override;
    HRESULT STDMETHODCALLTYPE get_BoundingRectangle(UiaRect* rect) override;
    HRESULT STDMETHODCALLTYPE GetEmbeddedFragmentRoots(SAFEARRAY** roots) override;
    HRESULT STDMETHODCALLTYPE SetFocus() override;
    HRESULT STDMETHODCALLTYPE get_FragmentRoot(IRawElementProviderFragmentRoot** root) override;

    // IRawElementProviderFragmentRoot (the window only)
    HRESULT STDMETHODCALLTYPE ElementProviderFromPoint(double x, double y, IRawElementProviderFragment** element) override;
    HRESULT STDMETHODCALLTYPE GetFocus(IRawElementProviderFragment** element) override;

    // IInvokeProvider
    HRESULT STDMETHODCALLTYPE Invoke() override;

    // IToggleProvider
    HRESULT STDMETHODCALLTYPE Toggle() override;
    HRESULT STDMETHODCALLTYPE get_ToggleState(uia::ToggleState* state) override;

    // IRangeValueProvider
    HRESULT STDMETHODCALLTYPE SetValue(double value) override;
    HRESULT STDMETHODCALLTYPE get_Value(double* value) override;
    HRESULT STDMETHODCALLTYPE get_IsReadOnly(BOOL* readOnly) override;
    HRESULT STDMETHODCALLTYPE get_Maximum(double* maximum) override;
    HRESULT STDMETHODCALLTYPE get_Minimum(double* minimum) override;
    HRESULT STDMETHODCALLTYPE get_LargeChange(double* change) override;
    HRESULT STDMETHODCALLTYPE get_SmallChange(double* change) override;

    // ISelectionProvider
    HRESULT STDMETHODCALLTYPE GetSelection(SAFEARRAY** selection) override;
    HRESULT STDMETHODCALLTYPE get_CanSelectMultiple(BOOL* multiple) override;
    HRESULT STDMETHODCALLTYPE get_IsSelectionRequired(BOOL* required) override;

    // ISelectionItemProvider
    HRESULT STDMETHODCALLTYPE Select() override;
    HRESULT STDMETHODCALLTYPE AddToSelection() override;
    HRESULT STDMETHODCALLTYPE RemoveFromSelection() override;
    HRESULT STDMETHODCALLTYPE get_IsSelected(BOOL* selected) override;
    HRESULT STDMETHODCALLTYPE get_SelectionContainer(IRawElementProviderSimple** container) override;

private:
    ~ElementProvider() override = default;

    // The fragment root is the window's alone, and a pattern is the roles' that have it.
    void* findInterface(REFIID iid) override;

    // Runs body(state, tree, index of this element) on the window's thread while the
    // page shows the element.
    HRESULT withElement(const std::function<HRESULT(DesktopState&, const Tree&, int32_t)>& body);
    // For the actions: the element must also be enabled, and what changed is announced.
    HRESULT act(const std::function<void(DesktopState&)>& action);
    // A value that needs no state, given only while the page shows the element.
    template <typename Value>
    HRESULT answer(Value* out, Value value);
    HRESULT returnElement(const Tree& tree, int32_t index, IRawElementProviderFragment** element);

    const std::shared_ptr<Host> host_;
    const ElementKey key_;
};

} // namespace orvalin::automation
