#include "desktop/automation/tree.h"

#include "desktop/captions.h"
#include "desktop/commands.h"
#include "desktop/layout.h"
#include "desktop/page_items.h"
#include "desktop/shortcuts.h"

#include <string_view>

namespace orvalin::automation {
namespace {

constexpr wchar_t navigationName[] = L"Navigation";
constexpr wchar_t targetsListName[] = L"Targets";
constexpr wchar_t windowListName[] = L"Windows";
constexpr wchar_t removeName[] = L"Remove";

CONTROLTYPEID controlTypeOf(Role role)
{
    switch (role) {
    case Role::Window:
        return uia::windowControl;
    case Role::Navigation:
    case Role::TargetsList:
    case Role::WindowList:
        return uia::listControl;
    case Role::PageEntry:
    case Role::OverlayEntry:
    case Role::TargetItem:
    case Role::WindowItem:
        return uia::listItemControl;
    case Role::Button:
    case Role::Switch:
    case Role::RemoveButton:
        return uia::buttonControl;
    case Role::Slider:
        return uia::sliderControl;
    case Role::Swatch:
        return uia::radioButtonControl;
    default:
        return uia::textControl;
    }
}

class Builder {
public:
    explicit Builder(const DesktopState& state) : state_(state), layout_(computeLayout(state)) {}

    Tree build()
    {
        add(-1, {Role::Window}, L"Orvalin", {});
        addSidebar();
        add(0, onPage(Role::Title), pageNames[static_cast<size_t>(state_.view.page)], layout_.headerArea);
        for (const PageItem& item : pageItems(state_)) {
            addItem(item);
        }
        if (!state_.statusText.empty()) {
            add(0, {Role::Status}, state_.statusText, layout_.statusArea);
        }
        return std::move(tree_);
    }

private:
    ElementKey onPage(Role role, int32_t item = noCommand, HWND window = nullptr, RECT region = {}) const
    {
        return {role, item, state_.view.page, state_.view.listMode, window, region};
    }

    int32_t add(int32_t parent, ElementKey key, std::wstring_view name, const D2D1_RECT_F& rect,
                std::wstring itemStatus = {})
    {
        tree_.push_back({key, parent, std::wstring(name), controlTypeOf(key.role), rect, std::move(itemStatus)});
        return static_cast<int32_t>(tree_.size() - 1);
    }

    void addSidebar()
    {
        const int32_t list = add(0, {Role::Navigation}, navigationName, layout_.sidebarArea);
        for (const Page page : pageIds) {
            const Role role = page == OverlayPage ? Role::OverlayEntry : Role::PageEntry;
            add(list, {role, page}, pageNames[static_cast<size_t>(page)], layout_.commandRects[page]);
        }
    }

    void addTargetsList()
    {
        const int32_t list = add(0, onPage(Role::TargetsList, TargetRow), targetsListName, layout_.listArea);
        const int32_t rows = visibleTargetRows(state_);
        for (int32_t k = 0; k < rows; ++k) {
            const Target* target = nthVisibleTarget(state_, state_.view.targetScroll + k);
            if (!target) {
                break;
            }
            const int32_t item = add(list, onPage(Role::TargetItem, TargetRow, target->window, target->region),
                                     target->name, targetRowRect(state_, k), targetDetail(state_, *target));
            add(item, onPage(Role::RemoveButton, TargetRow, target->window, target->region), removeName,
                removeButtonRect(state_, k));
        }
    }

    void addWindowList()
    {
        const int32_t list = add(0, onPage(Role::WindowList, WindowList), windowListName, layout_.listArea);
        const int32_t rows = visibleCandidateRows(state_);
        const auto count = static_cast<int32_t>(state_.candidates.size());
        for (int32_t i = state_.view.candidateScroll; i < count && i < state_.view.candidateScroll + rows; ++i) {
            const WindowCandidate& candidate = state_.candidates[static_cast<size_t>(i)];
            add(list, onPage(Role::WindowItem, WindowList, candidate.window), candidate.title,
                candidateRowRect(state_, i - state_.view.candidateScroll));
        }
    }

    // The caption, then a row for each shortcut.
    void addShortcuts(std::wstring_view caption)
    {
        add(0, onPage(Role::ShortcutsCaption), caption, layout_.shortcutsCaptionArea);
        for (size_t id = 0; id < shortcutCount; ++id) {
            const ShortcutSpec& spec = shortcutSpecs[id];
            const wchar_t* held = state_.shortcutActive[id] ? texts::shortcutActive : texts::shortcutInUse;
            add(0, onPage(Role::Shortcut, static_cast<int32_t>(id)), spec.name, layout_.shortcutRows[id],
                std::wstring(spec.description) + texts::separator + held);
        }
    }

    void addItem(const PageItem& item)
    {
        switch (item.role) {
        case Role::Subtitle:
            add(0, onPage(Role::Subtitle), pageSubtitle(state_), subtitleArea(state_, layout_));
            break;
        case Role::CardHeading:
            add(0, onPage(Role::CardHeading), item.caption, layout_.cardTitleArea);
            break;
        case Role::CardText:
            add(0, onPage(Role::CardText), item.caption, layout_.cardTextArea);
            break;
        case Role::TargetsList:
            addTargetsList();
            break;
        case Role::WindowList:
            addWindowList();
            break;
        case Role::ShortcutsCaption:
            addShortcuts(item.caption);
            break;
        default:
            add(0, onPage(item.role, item.command), item.caption, layout_.commandRects[item.command]);
            break;
        }
    }

    const DesktopState& state_;
    const Layout layout_;
    Tree tree_;
};

bool isRow(Role role)
{
    return role == Role::TargetItem || role == Role::RemoveButton || role == Role::WindowItem;
}

int32_t findRow(const DesktopState& state, const Tree& tree, Role role, HWND window, const RECT& region)
{
    const int32_t item = role == Role::WindowItem ? WindowList : TargetRow;
    return find(tree, {role, item, state.view.page, state.view.listMode, window, region});
}

} // namespace

bool ElementKey::operator==(const ElementKey& other) const noexcept
{
    return role == other.role && item == other.item && page == other.page && listMode == other.listMode
        && window == other.window && EqualRect(&region, &other.region);
}

Tree buildTree(const DesktopState& state)
{
    return Builder(state).build();
}

int32_t find(const Tree& tree, const ElementKey& key)
{
    for (size_t i = 0; i < tree.size(); ++i) {
        if (tree[i].key == key) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t focusedElement(const DesktopState& state, const Tree& tree)
{
    if (GetFocus() != state.mainWindow) {
        return -1;
    }
    const int32_t item = state.view.focusedItem;
    if (item == TargetRow && state.view.selectedTarget) {
        const int32_t row = findRow(state, tree, Role::TargetItem, state.view.selectedTarget->window, state.view.selectedTarget->region);
        if (row >= 0) {
            return row;
        }
    }
    if (item == WindowList && state.view.selectedCandidate >= 0
        && state.view.selectedCandidate < static_cast<int32_t>(state.candidates.size())) {
        const int32_t row =
            findRow(state, tree, Role::WindowItem, state.candidates[static_cast<size_t>(state.view.selectedCandidate)].window, {});
        if (row >= 0) {
            return row;
        }
    }
    for (size_t i = 0; i < tree.size(); ++i) {
        if (commandOf(tree[i].key) == item && !isRow(tree[i].key.role)) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

int32_t elementAt(const DesktopState& state, const Tree& tree, D2D1_POINT_2F point)
{
    // Nothing under the sidebar is reached, as for the pointer.
    const bool inSidebar = rectContains(computeLayout(state).sidebarArea, point);
    int32_t found = -1;
    for (size_t i = 1; i < tree.size(); ++i) {
        const Element& element = tree[i];
        const bool sidebarPart = element.key.role == Role::Navigation || element.key.role == Role::PageEntry
            || element.key.role == Role::OverlayEntry;
        if (sidebarPart == inSidebar && rectContains(element.rect, point)) {
            found = static_cast<int32_t>(i); // later elements lie deeper or on top
        }
    }
    return found;
}

int32_t commandOf(const ElementKey& key)
{
    switch (key.role) {
    case Role::Window:
    case Role::Navigation:
    case Role::Title:
    case Role::Subtitle:
    case Role::CardHeading:
    case Role::CardText:
    case Role::ShortcutsCaption:
    case Role::Shortcut:
    case Role::Status:
        return noCommand;
    default:
        return key.item;
    }
}

Target* targetOf(const DesktopState& state, const ElementKey& key)
{
    for (const auto& target : state.targets) {
        if (!target->removed && target->window == key.window && EqualRect(&target->region, &key.region)) {
            return target.get();
        }
    }
    return nullptr;
}

int32_t candidateOf(const DesktopState& state, const ElementKey& key)
{
    for (size_t i = 0; i < state.candidates.size(); ++i) {
        if (state.candidates[i].window == key.window) {
            return static_cast<int32_t>(i);
        }
    }
    return -1;
}

} // namespace orvalin::automation
