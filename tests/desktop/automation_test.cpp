// The main window as a UI Automation client sees it, driven through the providers'
// own interfaces exactly as the core calls them (the dev host's core reaches no
// patterns, points, focus or events: docs/development-host.md).

#include "desktop/automation/provider.h"
#include "desktop/automation/uia_api.h"
#include "desktop/commands.h"
#include "desktop/control.h"
#include "platform/platform.h"
#include "tests/desktop/automation_pages.h"
#include "tests/desktop/main_window_fixture.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <wrl/client.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin::testing {
namespace {

constexpr int notificationEvent = 20035; // what the recorder notes for UiaRaiseNotificationEvent

struct RaisedEvent {
    ComPtr<IRawElementProviderSimple> element;
    int id;
    std::wstring text;
};

// What the program hands to the UI Automation core, through the platform seam.
struct CoreRecord {
    ComPtr<IRawElementProviderSimple> root;
    std::vector<RaisedEvent> events;
    bool hasNotifications = true;
    int disconnected = 0;
};

CoreRecord* record = nullptr; // the seam's entries are plain functions

LRESULT WINAPI returnRoot(HWND, WPARAM, LPARAM, IRawElementProviderSimple* provider)
{
    if (provider) {
        record->root = provider;
    }
    return 0;
}

HRESULT WINAPI raiseEvent(IRawElementProviderSimple* element, int id)
{
    record->events.push_back({element, id, {}});
    return S_OK;
}

HRESULT WINAPI raiseNotification(IRawElementProviderSimple* element, int, int, BSTR text, BSTR)
{
    if (!record->hasNotifications) {
        return E_NOTIMPL;
    }
    record->events.push_back({element, notificationEvent, text});
    return S_OK;
}

HRESULT WINAPI disconnect(IRawElementProviderSimple*)
{
    ++record->disconnected;
    return S_OK;
}

template <typename Interface>
ComPtr<Interface> as(IUnknown* element)
{
    ComPtr<Interface> result;
    if (element) {
        element->QueryInterface(__uuidof(Interface), reinterpret_cast<void**>(result.GetAddressOf()));
    }
    return result;
}

HRESULT property(IUnknown* element, PROPERTYID id, VARIANT& value)
{
    VariantInit(&value);
    return as<IRawElementProviderSimple>(element)->GetPropertyValue(id, &value);
}

std::wstring nameOf(IUnknown* element)
{
    VARIANT value;
    if (FAILED(property(element, UIA_NamePropertyId, value)) || value.vt != VT_BSTR) {
        return L"<none>";
    }
    std::wstring name = value.bstrVal;
    VariantClear(&value);
    return name;
}

int intProperty(IUnknown* element, PROPERTYID id)
{
    VARIANT value;
    return SUCCEEDED(property(element, id, value)) && value.vt == VT_I4 ? value.lVal : -1;
}

bool boolProperty(IUnknown* element, PROPERTYID id)
{
    VARIANT value;
    return SUCCEEDED(property(element, id, value)) && value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
}

ComPtr<IRawElementProviderFragment> navigate(IRawElementProviderFragment* element, NavigateDirection direction)
{
    ComPtr<IRawElementProviderFragment> next;
    EXPECT_EQ(element->Navigate(direction, &next), S_OK);
    return next;
}

struct SeenElement {
    int depth;
    std::wstring name;
    int controlType;
    ComPtr<IRawElementProviderFragment> element;
};

void walk(IRawElementProviderFragment* element, int depth, std::vector<SeenElement>& seen)
{
    seen.push_back({depth, nameOf(element), intProperty(element, UIA_ControlTypePropertyId), element});
    for (auto child = navigate(element, NavigateDirection_FirstChild); child;
         child = navigate(child.Get(), NavigateDirection_NextSibling)) {
        EXPECT_EQ(navigate(child.Get(), NavigateDirection_Parent).Get(), element);
        walk(child.Get(), depth + 1, seen);
    }
}

class Automation : public MainWindowFixture {
public:
    ~Automation() override
    {
        DestroyWindow(window); // disconnects through the recording seam
        platform::install(platform::systemTable());
        record = nullptr;
    }

    void SetUp() override
    {
        record = &core;
        platform::Table table = platform::systemTable();
        table.uiaReturnRawElementProvider = returnRoot;
        table.uiaRaiseAutomationEvent = raiseEvent;
        table.uiaRaiseNotificationEvent = raiseNotification;
        table.uiaDisconnectProvider = disconnect;
        platform::install(table);
        MainWindowFixture::SetUp();
        // The default client size in DIPs at whatever DPI the prefix has.
        const UINT dpi = GetDpiForWindow(window);
        RECT frame{0, 0, MulDiv(defaultClient.cx, dpi, 96), MulDiv(defaultClient.cy, dpi, 96)};
        AdjustWindowRectExForDpi(&frame, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
        SetWindowPos(window, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                     SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }

    ComPtr<IRawElementProviderFragment> root()
    {
        send(WM_GETOBJECT, 0, static_cast<LPARAM>(uia::rootObjectId));
        return as<IRawElementProviderFragment>(core.root.Get());
    }

    std::vector<SeenElement> tree()
    {
        std::vector<SeenElement> seen;
        walk(root().Get(), 0, seen);
        return seen;
    }

    ComPtr<IRawElementProviderFragment> find(const wchar_t* name, int controlType)
    {
        for (const SeenElement& element : tree()) {
            if (element.name == name && element.controlType == controlType) {
                return element.element;
            }
        }
        ADD_FAILURE() << "no element " << ::testing::PrintToString(std::wstring(name));
        return nullptr;
    }

    // Screen pixels of a rectangle in client DIPs.
    UiaRect onScreen(const D2D1_RECT_F& dips) const
    {
        POINT origin{};
        ClientToScreen(window, &origin);
        const double scale = GetDpiForWindow(window) / 96.0;
        return {origin.x + dips.left * scale, origin.y + dips.top * scale, (dips.right - dips.left) * scale,
                (dips.bottom - dips.top) * scale};
    }

    CoreRecord core;
};

void expectRect(IRawElementProviderFragment* element, const UiaRect& expected)
{
    UiaRect rect{};
    ASSERT_EQ(element->get_BoundingRectangle(&rect), S_OK);
    EXPECT_NEAR(rect.left, expected.left, 0.01);
    EXPECT_NEAR(rect.top, expected.top, 0.01);
    EXPECT_NEAR(rect.width, expected.width, 0.01);
    EXPECT_NEAR(rect.height, expected.height, 0.01);
}

TEST_F(Automation, EveryPageShowsItsElementsWhereTheyAreDrawn)
{
    // Also run in the 144 DPI prefix, where every rectangle is one and a half times as large.
    if (const char* expected = std::getenv("ORVALIN_EXPECTED_DPI")) {
        ASSERT_EQ(GetDpiForWindow(window), static_cast<UINT>(std::atoi(expected)));
    }
    for (const ExpectedPage& page : expectedPages()) {
        SCOPED_TRACE(pageNames[page.page]);
        navigate(*state, page.page, page.page);
        const std::vector<SeenElement> seen = tree();
        ASSERT_EQ(seen.size(), page.elements.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            const ExpectedElement& expected = page.elements[i];
            SCOPED_TRACE(::testing::PrintToString(std::wstring(expected.name)));
            EXPECT_EQ(seen[i].depth, expected.depth);
            EXPECT_EQ(seen[i].name, expected.name);
            EXPECT_EQ(seen[i].controlType, expected.controlType);
            if (expected.rect) {
                expectRect(seen[i].element.Get(), onScreen(*expected.rect));
            }
        }
    }
}

TEST_F(Automation, TargetRowsAreListItemsWithTheirStateAndARemoveButton)
{
    addRegionTarget(L"Desktop region 1");
    addRegionTarget(L"Desktop region 2", {60, 10, 90, 50}).enabled = false;
    navigate(*state, TargetsPage, NavTargets);
    const auto list = find(L"Targets", listType);
    ASSERT_NE(list, nullptr);
    struct Row {
        const wchar_t* name;
        const wchar_t* status;
        uia::ToggleState toggle;
        D2D1_RECT_F rect;
    };
    const Row rows[] = {
        {L"Desktop region 1", L"Region  \u00B7  Overlay off", uia::ToggleState_On, {74, 84, 676, 144}},
        {L"Desktop region 2", L"Region  \u00B7  Disabled", uia::ToggleState_Off, {74, 149, 676, 209}},
    };
    state->overlayOn = false;
    auto item = navigate(list.Get(), NavigateDirection_FirstChild);
    for (const Row& row : rows) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(row.name)));
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(nameOf(item.Get()), row.name);
        EXPECT_EQ(intProperty(item.Get(), UIA_ControlTypePropertyId), listItemType);
        VARIANT status;
        ASSERT_EQ(property(item.Get(), UIA_ItemStatusPropertyId, status), S_OK);
        ASSERT_EQ(status.vt, VT_BSTR);
        EXPECT_STREQ(status.bstrVal, row.status);
        VariantClear(&status);
        uia::ToggleState toggle{};
        ASSERT_EQ(as<IToggleProvider>(item.Get())->get_ToggleState(&toggle), S_OK);
        EXPECT_EQ(toggle, row.toggle);
        expectRect(item.Get(), onScreen(row.rect));
        const auto remove = navigate(item.Get(), NavigateDirection_FirstChild);
        ASSERT_NE(remove, nullptr);
        EXPECT_EQ(nameOf(remove.Get()), L"Remove");
        expectRect(remove.Get(), onScreen({row.rect.right - 38, row.rect.top, row.rect.right, row.rect.bottom}));
        item = navigate(item.Get(), NavigateDirection_NextSibling);
    }
    EXPECT_EQ(item, nullptr);
}

TEST_F(Automation, InvokeRunsTheCommandAndTheOldPageGoesStale)
{
    const auto addWindow = find(L"+  Add window", buttonType);
    const auto title = find(L"Targets", textType);
    ASSERT_EQ(as<IInvokeProvider>(addWindow.Get())->Invoke(), S_OK);
    EXPECT_EQ(state->view.page, AddWindowPage);
    EXPECT_EQ(nameOf(find(L"Add window", textType).Get()), L"Add window");
    VARIANT value;
    EXPECT_EQ(property(title.Get(), UIA_NamePropertyId, value), uia::elementNotAvailable);
    EXPECT_EQ(as<IInvokeProvider>(addWindow.Get())->Invoke(), uia::elementNotAvailable);
    EXPECT_EQ(state->view.page, AddWindowPage);
}

TEST_F(Automation, ToggleOnATargetRowDisablesItAndItsWorkerStops)
{
    Target& target = addRegionTarget(L"Desktop region 1");
    navigate(*state, TargetsPage, NavTargets);
    reconcileTargets(*state);
    ASSERT_TRUE(target.worker.joinable());
    const auto row = find(L"Desktop region 1", listItemType);
    ASSERT_EQ(as<IToggleProvider>(row.Get())->Toggle(), S_OK);
    EXPECT_FALSE(target.enabled);
    EXPECT_TRUE(waitUntil([&] { return !target.worker.joinable(); })) << "the reconcile timer joins the worker";
    uia::ToggleState toggle{};
    ASSERT_EQ(as<IToggleProvider>(row.Get())->get_ToggleState(&toggle), S_OK);
    EXPECT_EQ(toggle, uia::ToggleState_Off);

    ASSERT_EQ(as<IInvokeProvider>(navigate(row.Get(), NavigateDirection_FirstChild).Get())->Invoke(), S_OK);
    EXPECT_TRUE(target.removed);
    EXPECT_EQ(as<IToggleProvider>(row.Get())->Toggle(), uia::elementNotAvailable);
}

TEST_F(Automation, SwitchesAndTheOverlayEntryToggleTheirSetting)
{
    navigate(*state, EffectsPage, NavEffects);
    struct Case {
        const wchar_t* name;
        int controlType;
        bool (*setting)(const DesktopState&);
    };
    const Case cases[] = {
        {L"Dimming", buttonType, [](const DesktopState& s) { return s.effects.dimming; }},
        {L"RGB inversion", buttonType, [](const DesktopState& s) { return s.effects.invert; }},
        {L"Color tint", buttonType, [](const DesktopState& s) { return s.effects.tint; }},
        {L"Overlay", listItemType, [](const DesktopState& s) { return s.overlayOn; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(c.name)));
        const auto toggle = as<IToggleProvider>(find(c.name, c.controlType).Get());
        ASSERT_NE(toggle, nullptr);
        const bool before = c.setting(*state);
        ASSERT_EQ(toggle->Toggle(), S_OK);
        EXPECT_NE(c.setting(*state), before);
        uia::ToggleState shown{};
        ASSERT_EQ(toggle->get_ToggleState(&shown), S_OK);
        EXPECT_EQ(shown, before ? uia::ToggleState_Off : uia::ToggleState_On);
    }
}

TEST_F(Automation, SliderValueIsSetAsTheKeyboardSetsItAndPublished)
{
    navigate(*state, EffectsPage, NavEffects);
    const auto slider = as<IRangeValueProvider>(find(L"Dimming", sliderType).Get());
    ASSERT_NE(slider, nullptr);
    double minimum = -1, maximum = -1, small = -1;
    ASSERT_EQ(slider->get_Minimum(&minimum), S_OK);
    ASSERT_EQ(slider->get_Maximum(&maximum), S_OK);
    ASSERT_EQ(slider->get_SmallChange(&small), S_OK);
    EXPECT_EQ(minimum, 0);
    EXPECT_EQ(maximum, 90);
    EXPECT_EQ(small, 1);
    ASSERT_EQ(slider->SetValue(70), S_OK);
    EXPECT_EQ(takeEffectSnapshot(state->sharedEffects).dimLevel, 70);
    double value = -1;
    ASSERT_EQ(slider->get_Value(&value), S_OK);
    EXPECT_EQ(value, 70);
    const auto tint = as<IRangeValueProvider>(find(L"Color tint", sliderType).Get());
    ASSERT_EQ(tint->get_Maximum(&maximum), S_OK);
    EXPECT_EQ(maximum, 100);
    ASSERT_EQ(tint->SetValue(100), S_OK);
    EXPECT_EQ(state->effects.tintAmount, 100);
}

TEST_F(Automation, WindowListSelectionFollowsSelectItem)
{
    const HelperWindow first({.title = L"First editor"});
    const HelperWindow second({.title = L"Second editor"});
    navigate(*state, AddWindowPage, StartPicker);
    executeCommand(*state, ChooseFromList);
    const auto list = as<ISelectionProvider>(find(L"Windows", listType).Get());
    ASSERT_NE(list, nullptr);
    for (const wchar_t* title : {L"Second editor", L"First editor"}) {
        SCOPED_TRACE(::testing::PrintToString(std::wstring(title)));
        const auto item = find(title, listItemType);
        ASSERT_NE(item, nullptr);
        ASSERT_EQ(as<ISelectionItemProvider>(item.Get())->Select(), S_OK);
        ASSERT_GE(state->view.selectedCandidate, 0);
        EXPECT_EQ(state->candidates[static_cast<size_t>(state->view.selectedCandidate)].title, title);
        BOOL selected = FALSE;
        ASSERT_EQ(as<ISelectionItemProvider>(item.Get())->get_IsSelected(&selected), S_OK);
        EXPECT_TRUE(selected);
        SAFEARRAY* selection = nullptr;
        ASSERT_EQ(list->GetSelection(&selection), S_OK);
        ASSERT_EQ(selection->rgsabound[0].cElements, 1u);
        IUnknown* only = nullptr;
        LONG index = 0;
        ASSERT_EQ(SafeArrayGetElement(selection, &index, &only), S_OK);
        EXPECT_EQ(nameOf(only), title);
        only->Release();
        SafeArrayDestroy(selection);
    }
    EXPECT_TRUE(boolProperty(find(L"Add selected", buttonType).Get(), UIA_IsEnabledPropertyId));
}

TEST_F(Automation, FocusFollowsKeysAndPointerAndRaisesOneFocusEventEach)
{
    focus();
    navigate(*state, SettingsPage, NavSettings);
    EXPECT_TRUE(boolProperty(find(L"Settings", listItemType).Get(), UIA_HasKeyboardFocusPropertyId));
    EXPECT_TRUE(boolProperty(find(L"Auto-collapse sidebar", buttonType).Get(), UIA_IsKeyboardFocusablePropertyId));
    EXPECT_FALSE(boolProperty(find(L"APPEARANCE", textType).Get(), UIA_IsKeyboardFocusablePropertyId));
    struct Step {
        const char* what;
        std::function<void()> act;
        const wchar_t* focused;
        int controlType;
    };
    const Step steps[] = {
        {"Up on the Settings entry", [&] { key(VK_UP); }, L"Overlay", listItemType},
        {"Tab", [&] { key(VK_TAB); }, L"Settings", listItemType},
        {"Tab into the page", [&] { key(VK_TAB); }, L"Auto-collapse sidebar", buttonType},
        {"a click on the Effects entry", [&] { click(25, 163); }, L"Effects", listItemType},
        {"Tab on the Effects entry", [&] { key(VK_TAB); }, L"Overlay", listItemType},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        core.events.clear();
        step.act();
        ASSERT_EQ(core.events.size(), 1u);
        EXPECT_EQ(core.events[0].id, uia::focusChangedEvent);
        EXPECT_EQ(nameOf(core.events[0].element.Get()), step.focused);
        const auto focused = find(step.focused, step.controlType);
        EXPECT_EQ(as<IRawElementProviderFragment>(core.events[0].element.Get()).Get(), focused.Get());
        EXPECT_TRUE(boolProperty(focused.Get(), UIA_HasKeyboardFocusPropertyId));
        ComPtr<IRawElementProviderFragment> reported;
        ASSERT_EQ(as<IRawElementProviderFragmentRoot>(root().Get())->GetFocus(&reported), S_OK);
        EXPECT_EQ(reported.Get(), focused.Get());
    }
    EXPECT_FALSE(boolProperty(find(L"Effects", listItemType).Get(), UIA_HasKeyboardFocusPropertyId));
}

TEST_F(Automation, UnavailableCommandsAreDisabled)
{
    navigate(*state, AddWindowPage, StartPicker);
    executeCommand(*state, ChooseFromList);
    state->view.selectedCandidate = -1;
    const auto addSelected = find(L"Add selected", buttonType);
    EXPECT_FALSE(boolProperty(addSelected.Get(), UIA_IsEnabledPropertyId));
    EXPECT_FALSE(boolProperty(addSelected.Get(), UIA_IsKeyboardFocusablePropertyId));
    EXPECT_EQ(as<IInvokeProvider>(addSelected.Get())->Invoke(), uia::elementNotEnabled);
    EXPECT_TRUE(boolProperty(find(L"Cancel", buttonType).Get(), UIA_IsEnabledPropertyId));
}

TEST_F(Automation, PointsFindTheElementDrawnThere)
{
    struct Case {
        D2D1_POINT_2F dips;
        const wchar_t* name;
    };
    const Case cases[] = {
        {{136, 335}, L"+  Add window"},
        {{25, 163}, L"Effects"},
        {{400, 30}, L"Targets"}, // the title
        {{60, 200}, nullptr},    // between the sidebar and the content: nothing but the window
    };
    const auto windowRoot = as<IRawElementProviderFragmentRoot>(root().Get());
    for (const Case& c : cases) {
        const UiaRect at = onScreen({c.dips.x, c.dips.y, c.dips.x, c.dips.y});
        ComPtr<IRawElementProviderFragment> found;
        ASSERT_EQ(windowRoot->ElementProviderFromPoint(at.left + 0.5, at.top + 0.5, &found), S_OK);
        if (c.name) {
            EXPECT_EQ(nameOf(found.Get()), c.name);
        } else {
            EXPECT_EQ(found, nullptr);
        }
    }
}

TEST_F(Automation, StatusLineChangesAreAnnounced)
{
    struct Case {
        const char* what;
        bool hasNotifications;
        const wchar_t* text;
        int expectedEvent;
    };
    const Case cases[] = {
        {"notification event", true, L"Capture ended.", notificationEvent},
        {"live region where the system has no notifications", false, L"That window closed.",
         uia::liveRegionChangedEvent},
    };
    root();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        core.hasNotifications = c.hasNotifications;
        core.events.clear();
        setStatus(*state, c.text);
        send(WM_TIMER, 99); // any message: announcements follow it
        ASSERT_EQ(core.events.size(), 1u);
        EXPECT_EQ(core.events[0].id, c.expectedEvent);
        EXPECT_EQ(nameOf(core.events[0].element.Get()), state->statusText);
        EXPECT_EQ(intProperty(core.events[0].element.Get(), UIA_LiveSettingPropertyId), uia::politeLiveSetting);
        if (c.hasNotifications) {
            EXPECT_EQ(core.events[0].text, state->statusText);
        }
    }
}

TEST_F(Automation, CallsFromAnotherThreadRunOnTheWindowsThread)
{
    const auto addWindow = find(L"+  Add window", buttonType);
    std::wstring name;
    HRESULT invoked = E_FAIL;
    DWORD ranOn = 0;
    std::thread client([&] {
        name = nameOf(addWindow.Get());
        invoked = as<IInvokeProvider>(addWindow.Get())->Invoke();
        ranOn = GetCurrentThreadId();
    });
    ASSERT_TRUE(waitUntil([&] { return ranOn != 0; })) << "the window's thread runs the calls while it pumps";
    client.join();
    EXPECT_EQ(name, L"+  Add window");
    EXPECT_EQ(invoked, S_OK);
    EXPECT_EQ(state->view.page, AddWindowPage);
}

TEST_F(Automation, ACallTheWindowsThreadDoesNotReachInTimeTimesOutAndIsNeverRun)
{
    const auto addWindow = find(L"+  Add window", buttonType);
    HRESULT invoked = E_FAIL;
    // This thread, the window's, waits for the client without pumping.
    std::thread([&] { invoked = as<IInvokeProvider>(addWindow.Get())->Invoke(); }).join();
    EXPECT_EQ(invoked, uia::timeout);
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        DispatchMessageW(&message);
    }
    EXPECT_EQ(state->view.page, TargetsPage) << "the call that came too late is not run";
}

TEST_F(Automation, AHostileClientGetsErrorsAndChangesNothing)
{
    navigate(*state, EffectsPage, NavEffects);
    const auto dimming = find(L"Dimming", sliderType);
    const auto slider = as<IRangeValueProvider>(dimming.Get());
    const auto simple = as<IRawElementProviderSimple>(dimming.Get());
    const EffectValues before = state->effects;
    for (const double value : {-1.0, 90.5, 1e300, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_EQ(slider->SetValue(value), E_INVALIDARG) << value;
    }
    ComPtr<IUnknown> pattern;
    EXPECT_EQ(simple->GetPatternProvider(12345, &pattern), S_OK);
    EXPECT_EQ(pattern, nullptr);
    EXPECT_EQ(simple->GetPatternProvider(UIA_InvokePatternId, &pattern), S_OK);
    EXPECT_EQ(pattern, nullptr) << "a slider is not invoked";
    EXPECT_EQ(as<IInvokeProvider>(dimming.Get()), nullptr);
    VARIANT value;
    EXPECT_EQ(property(dimming.Get(), -7, value), S_OK);
    EXPECT_EQ(value.vt, VT_EMPTY);
    ComPtr<IRawElementProviderFragment> next;
    EXPECT_EQ(dimming->Navigate(static_cast<NavigateDirection>(77), &next), E_INVALIDARG);
    EXPECT_EQ(dimming->Navigate(NavigateDirection_Parent, nullptr), E_INVALIDARG);
    EXPECT_EQ(simple->GetPropertyValue(UIA_NamePropertyId, nullptr), E_INVALIDARG);
    EXPECT_EQ(slider->get_Value(nullptr), E_INVALIDARG);
    // A call message with a pointer the program never sent.
    send(automation::callMessage, 0, 0x1234);
    EXPECT_EQ(std::memcmp(&state->effects, &before, sizeof(before)), 0);

    ASSERT_TRUE(DestroyWindow(window));
    EXPECT_GT(core.disconnected, 0);
    EXPECT_EQ(slider->SetValue(10), uia::elementNotAvailable);
    EXPECT_EQ(property(dimming.Get(), UIA_NamePropertyId, value), uia::elementNotAvailable);
    EXPECT_EQ(dimming->Navigate(NavigateDirection_Parent, &next), uia::elementNotAvailable);
    EXPECT_EQ(state->effects.dimLevel, before.dimLevel);
}

} // namespace
} // namespace orvalin::testing
