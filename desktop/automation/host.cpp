#include "desktop/automation/host.h"

#include "base/errors.h"
#include "desktop/automation/provider.h"
#include "desktop/commands.h"
#include "platform/platform.h"

using Microsoft::WRL::ComPtr;

namespace orvalin::automation {
namespace {

constexpr wchar_t statusActivity[] = L"OrvalinStatus";

} // namespace

struct Host::SentCall {
    enum class Stage { Waiting, Running, Done };

    const std::function<HRESULT(DesktopState&)>& body;
    Stage stage = Stage::Waiting;
    HRESULT result = uia::elementNotAvailable;
};

Host::Host(DesktopState& state)
    : state_(&state), window_(state.mainWindow), thread_(GetWindowThreadProcessId(state.mainWindow, nullptr))
{
}

// The core calls a provider on threads of its own; the state lives on the window's.
// A bounded wait keeps a core that holds up the window's thread from blocking both.
HRESULT Host::run(const std::function<HRESULT(DesktopState&)>& body) noexcept
{
    if (GetCurrentThreadId() == thread_) {
        return runHere(body);
    }
    SentCall call{body};
    try {
        const std::lock_guard lock(sentMutex_);
        sent_.push_back(&call);
    } catch (...) {
        // No room to note the call: it is not made.
        return E_OUTOFMEMORY;
    }
    DWORD_PTR ignored = 0;
    const bool answered = SendMessageTimeoutW(window_, callMessage, 0, reinterpret_cast<LPARAM>(&call), SMTO_NORMAL,
                                              callTimeoutMs, &ignored) != 0;
    const bool timedOut = !answered && GetLastError() == ERROR_TIMEOUT;
    std::unique_lock lock(sentMutex_);
    // A call the window's thread has begun is waited for: its body refers to this frame.
    sentDone_.wait(lock, [&] { return call.stage != SentCall::Stage::Running; });
    sent_.erase(std::find(sent_.begin(), sent_.end(), &call));
    if (call.stage == SentCall::Stage::Done) {
        return call.result;
    }
    return timedOut ? uia::timeout : uia::elementNotAvailable;
}

bool Host::runSentCall(LPARAM message) noexcept
{
    SentCall* call = nullptr;
    {
        const std::lock_guard lock(sentMutex_);
        const auto found = std::find(sent_.begin(), sent_.end(), reinterpret_cast<SentCall*>(message));
        if (found == sent_.end() || (*found)->stage != SentCall::Stage::Waiting) {
            return false; // not ours to run: any process may send this message with any value
        }
        call = *found;
        call->stage = SentCall::Stage::Running;
    }
    const HRESULT result = runHere(call->body);
    {
        const std::lock_guard lock(sentMutex_);
        call->result = result;
        call->stage = SentCall::Stage::Done;
    }
    sentDone_.notify_all();
    return true;
}

HRESULT Host::runHere(const std::function<HRESULT(DesktopState&)>& body) noexcept
{
    if (!state_) {
        return uia::elementNotAvailable;
    }
    return guarded([&] { return body(*state_); });
}

ComPtr<ElementProvider> Host::element(const ElementKey& key)
{
    for (const ComPtr<ElementProvider>& element : elements_) {
        if (element->key() == key) {
            return element;
        }
    }
    const ComPtr<ElementProvider> element = makeObject<ElementProvider>(shared_from_this(), key);
    elements_.push_back(element);
    return element;
}

bool Host::FocusMark::operator==(const FocusMark& other) const noexcept
{
    return hasFocus == other.hasFocus && item == other.item && page == other.page && listMode == other.listMode
        && rowWindow == other.rowWindow && EqualRect(&rowRegion, &other.rowRegion);
}

Host::FocusMark Host::focusMarkOf(const DesktopState& state)
{
    FocusMark mark{GetFocus() == state.mainWindow, state.view.focusedItem, state.view.page, state.view.listMode};
    if (state.view.focusedItem == TargetRow && state.view.selectedTarget) {
        mark.rowWindow = state.view.selectedTarget->window;
        mark.rowRegion = state.view.selectedTarget->region;
    } else if (state.view.focusedItem == WindowList && state.view.selectedCandidate >= 0
               && state.view.selectedCandidate < static_cast<int32_t>(state.candidates.size())) {
        mark.rowWindow = state.candidates[static_cast<size_t>(state.view.selectedCandidate)].window;
    }
    return mark;
}

void Host::announceChanges(DesktopState& state)
{
    if (disconnected()) {
        return;
    }
    announceFocus(state);
    announceStatus(state);
}

void Host::announceFocus(DesktopState& state)
{
    const FocusMark mark = focusMarkOf(state);
    if (mark == focus_) {
        return;
    }
    focus_ = mark;
    const Tree tree = buildTree(state);
    const int32_t focused = focusedElement(state, tree);
    const ElementKey key = focused >= 0 ? tree[static_cast<size_t>(focused)].key : ElementKey{};
    if (key == focusedKey_) {
        return; // the same element, on another page of the state
    }
    focusedKey_ = key;
    if (focused >= 0) {
        platform::table().uiaRaiseAutomationEvent(element(key).Get(), uia::focusChangedEvent);
    }
}

// Where the system has no notification event, a live region announces its change.
void Host::announceStatus(DesktopState& state)
{
    if (state.statusText == status_) {
        return;
    }
    status_ = state.statusText;
    if (status_.empty()) {
        return;
    }
    const ComPtr<ElementProvider> status = element({Role::Status});
    BSTR text = SysAllocStringLen(status_.data(), static_cast<UINT>(status_.size()));
    BSTR activity = SysAllocString(statusActivity);
    const HRESULT notified = text && activity
        ? platform::table().uiaRaiseNotificationEvent(status.Get(), uia::notificationKindOther,
                                                      uia::notificationProcessingMostRecent, text, activity)
        : E_OUTOFMEMORY;
    SysFreeString(activity);
    SysFreeString(text);
    if (FAILED(notified)) {
        platform::table().uiaRaiseAutomationEvent(status.Get(), uia::liveRegionChangedEvent);
    }
}

bool Host::disconnected() const noexcept
{
    return !state_;
}

void Host::disconnect() noexcept
{
    state_ = nullptr;
    for (const ComPtr<ElementProvider>& element : elements_) {
        platform::table().uiaDisconnectProvider(element.Get());
    }
    elements_.clear();
    platform::table().uiaReturnRawElementProvider(window_, 0, 0, nullptr);
}

} // namespace orvalin::automation
