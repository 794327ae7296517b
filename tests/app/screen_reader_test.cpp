// The program as a screen reader meets it: a UI Automation client in this process
// reads the main window of the program running in another. The dev host's core
// reaches the tree, names, control types and plain properties across processes, but
// no rectangles, patterns, points, focus or events (README, dev host): those are
// tested through the providers' own interfaces (tests/desktop/automation_test.cpp).

#include "tests/desktop/automation_pages.h"
#include "tests/support/input.h"
#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <ole2.h>
#include <uiautomationclient.h>
#include <uiautomationcore.h>

#include <memory>
#include <string>
#include <vector>

namespace orvalin::testing {
namespace {

constexpr int entryMiddles[] = {31, 75, 119, 163, 219, 397}; // sidebar entries, client pixels at 96 DPI

// The client side of the core, resolved at run time: there is no import library.
class Client {
public:
    using Node = void*; // HUIANODE

    Client()
        : core_(LoadLibraryExW(L"uiautomationcore.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32)),
          nodeFromHandle_(entry<decltype(nodeFromHandle_)>("UiaNodeFromHandle")),
          getPropertyValue_(entry<decltype(getPropertyValue_)>("UiaGetPropertyValue")),
          navigate_(entry<decltype(navigate_)>("UiaNavigate")),
          nodeFromVariant_(entry<decltype(nodeFromVariant_)>("UiaHUiaNodeFromVariant")),
          nodeRelease_(entry<decltype(nodeRelease_)>("UiaNodeRelease"))
    {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED); // either apartment will do
    }

    bool loaded() const { return nodeFromHandle_ && getPropertyValue_ && navigate_ && nodeFromVariant_ && nodeRelease_; }

    using Owned = std::shared_ptr<void>;

    Owned own(Node node) const
    {
        return node ? Owned(node, nodeRelease_) : nullptr;
    }

    Owned fromWindow(HWND window) const
    {
        Node node = nullptr;
        return SUCCEEDED(nodeFromHandle_(window, &node)) ? own(node) : nullptr;
    }

    // The next node that way, or null.
    Owned navigate(const Owned& node, NavigateDirection direction) const
    {
        Condition always{0}; // ConditionType_True
        PROPERTYID cached = UIA_NamePropertyId;
        CacheRequest request{&always, 1, &cached, 1, nullptr, 0, 1}; // TreeScope_Element, full elements
        SAFEARRAY* found = nullptr;
        BSTR structure = nullptr;
        if (FAILED(navigate_(node.get(), direction, &always, &request, &found, &structure)) || !found) {
            return nullptr;
        }
        LONG first[2] = {0, 0};
        VARIANT element;
        VariantInit(&element);
        Node next = nullptr;
        if (SUCCEEDED(SafeArrayGetElement(found, first, &element))) {
            nodeFromVariant_(&element, &next);
        }
        SafeArrayDestroy(found);
        SysFreeString(structure);
        return own(next);
    }

    HRESULT property(const Owned& node, PROPERTYID id, VARIANT& value) const
    {
        VariantInit(&value);
        return getPropertyValue_(node.get(), id, &value);
    }

    std::wstring name(const Owned& node) const
    {
        VARIANT value;
        if (FAILED(property(node, UIA_NamePropertyId, value)) || value.vt != VT_BSTR) {
            return L"<none>";
        }
        std::wstring text = value.bstrVal;
        VariantClear(&value);
        return text;
    }

    int intProperty(const Owned& node, PROPERTYID id) const
    {
        VARIANT value;
        return SUCCEEDED(property(node, id, value)) && value.vt == VT_I4 ? value.lVal : -1;
    }

    bool boolProperty(const Owned& node, PROPERTYID id) const
    {
        VARIANT value;
        return SUCCEEDED(property(node, id, value)) && value.vt == VT_BOOL && value.boolVal == VARIANT_TRUE;
    }

private:
    struct Condition {
        int type;
    };
    struct CacheRequest {
        Condition* viewCondition;
        int scope;
        PROPERTYID* properties;
        int propertyCount;
        PATTERNID* patterns;
        int patternCount;
        int elementMode;
    };

    template <typename Entry>
    Entry entry(const char* name) const
    {
        return core_ ? reinterpret_cast<Entry>(reinterpret_cast<void*>(GetProcAddress(core_, name))) : nullptr;
    }

    HMODULE core_;
    HRESULT(WINAPI* nodeFromHandle_)(HWND, Node*);
    HRESULT(WINAPI* getPropertyValue_)(Node, PROPERTYID, VARIANT*);
    HRESULT(WINAPI* navigate_)(Node, NavigateDirection, Condition*, CacheRequest*, SAFEARRAY**, BSTR*);
    HRESULT(WINAPI* nodeFromVariant_)(VARIANT*, Node*);
    BOOL(WINAPI* nodeRelease_)(Node);
};

struct SeenNode {
    int depth;
    std::wstring name;
    int controlType;
    Client::Owned node;
};

void walk(const Client& client, const Client::Owned& node, int depth, std::vector<SeenNode>& seen)
{
    seen.push_back({depth, client.name(node), client.intProperty(node, UIA_ControlTypePropertyId), node});
    for (auto child = client.navigate(node, NavigateDirection_FirstChild); child;
         child = client.navigate(child, NavigateDirection_NextSibling)) {
        walk(client, child, depth + 1, seen);
    }
}

class ScreenReader : public ::testing::Test {
public:
    void SetUp() override
    {
        ASSERT_TRUE(client_.loaded());
        ASSERT_TRUE(movePointer({1500, 900}));
        window_ = program_.waitForWindow(L"OrvalinDesktop");
        ASSERT_NE(window_, nullptr);
        ASSERT_TRUE(waitUntil([&] { return (root_ = client_.fromWindow(window_)) != nullptr; }));
    }

    // Every node is released while the program still runs.
    void TearDown() override
    {
        root_.reset();
        PostMessageW(window_, WM_CLOSE, 0, 0);
        ASSERT_TRUE(program_.waitForExit().has_value());
    }

    void click(POINT client) const
    {
        ClientToScreen(window_, &client);
        ASSERT_TRUE(movePointer(client));
        pressLeftButton();
        releaseLeftButton();
    }

    std::vector<SeenNode> tree() const
    {
        std::vector<SeenNode> seen;
        walk(client_, root_, 0, seen);
        return seen;
    }

    // The page title the tree shows once the program has drawn the page.
    bool showsTitle(const wchar_t* title, std::vector<SeenNode>& seen) const
    {
        return waitUntil([&] {
            seen = tree();
            return seen.size() > 8 && seen[8].name == title;
        });
    }

    Client client_;
    ChildProcess program_{siblingPath(L"orvalin-devhost.exe")};
    HWND window_ = nullptr;
    Client::Owned root_;
};

TEST_F(ScreenReader, ReadsEveryPageAndFindsTheFocus)
{
    for (const ExpectedPage& page : expectedPages()) {
        const wchar_t* title = pageNames[page.page];
        SCOPED_TRACE(::testing::PrintToString(std::wstring(title)));
        click({25, entryMiddles[page.page]});
        std::vector<SeenNode> seen;
        ASSERT_TRUE(showsTitle(title, seen));
        ASSERT_EQ(seen.size(), page.elements.size());
        for (size_t i = 0; i < seen.size(); ++i) {
            const ExpectedElement& expected = page.elements[i];
            SCOPED_TRACE(::testing::PrintToString(std::wstring(expected.name)));
            EXPECT_EQ(seen[i].depth, expected.depth);
            EXPECT_EQ(seen[i].name, expected.name);
            EXPECT_EQ(seen[i].controlType, expected.controlType);
            const bool clickedEntry = expected.depth == 2 && expected.name == std::wstring(title);
            EXPECT_EQ(client_.boolProperty(seen[i].node, UIA_HasKeyboardFocusPropertyId), clickedEntry);
        }
    }
}

TEST_F(ScreenReader, AnElementOfAPageNoLongerShownIsNotAvailable)
{
    std::vector<SeenNode> seen;
    ASSERT_TRUE(showsTitle(L"Targets", seen));
    const Client::Owned targetsTitle = seen[8].node;
    const Client::Owned addWindowEntry = seen[3].node;
    click({25, entryMiddles[EffectsPage]});
    ASSERT_TRUE(showsTitle(L"Effects", seen));
    // The provider answers UIA_E_ELEMENTNOTAVAILABLE; the dev host's core hands that on
    // as the reserved not-supported value.
    EXPECT_EQ(client_.name(targetsTitle), L"<none>");
    EXPECT_EQ(client_.name(addWindowEntry), L"Add window") << "the sidebar stays";
}

} // namespace
} // namespace orvalin::testing
