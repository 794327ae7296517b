#pragma once

// What links the main window's UI Automation providers to the state until the window
// goes: calls from the core's threads run on the window's thread, and the focus and
// status events are raised from there.

#include "desktop/automation/tree.h"
#include "desktop/state.h"

#include <wrl/client.h>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace orvalin::automation {

// Sent by a provider called on another thread to the window's thread.
inline constexpr UINT callMessage = WM_APP + 16;
inline constexpr UINT callTimeoutMs = 5000;

class ElementProvider;

class Host : public std::enable_shared_from_this<Host> {
public:
    explicit Host(DesktopState& state);
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    HWND window() const noexcept { return window_; }

    // Any thread: runs body on the window's thread while the window lives, else
    // UIA_E_ELEMENTNOTAVAILABLE (UIA_E_TIMEOUT when that thread does not get to it).
    // Nothing body raises escapes.
    HRESULT run(const std::function<HRESULT(DesktopState&)>& body) noexcept;

    // Window thread: runs a call that run() sent, and nothing else.
    bool runSentCall(LPARAM call) noexcept;

    // Window thread: the one provider of this element.
    Microsoft::WRL::ComPtr<ElementProvider> element(const ElementKey& key);

    // Window thread: raises the focus event for a new focus and announces a new status line.
    void announceChanges(DesktopState& state);

    // Window thread, as the window goes: every later call finds no element.
    void disconnect() noexcept;
    bool disconnected() const noexcept;

private:
    struct SentCall;

    struct FocusMark {
        bool hasFocus = false;
        int32_t item = -1;
        int32_t page = -1;
        bool listMode = false;
        HWND rowWindow = nullptr;
        RECT rowRegion{};

        bool operator==(const FocusMark& other) const noexcept;
    };
    static FocusMark focusMarkOf(const DesktopState& state);

    HRESULT runHere(const std::function<HRESULT(DesktopState&)>& body) noexcept;
    void announceFocus(DesktopState& state);
    void announceStatus(DesktopState& state);

    DesktopState* state_; // window thread only; null once the window has gone
    const HWND window_;
    const DWORD thread_;
    std::vector<Microsoft::WRL::ComPtr<ElementProvider>> elements_; // window thread only
    FocusMark focus_;
    ElementKey focusedKey_; // the window's key while no element has the focus
    std::wstring status_;
    std::mutex sentMutex_;
    std::condition_variable sentDone_;
    std::vector<SentCall*> sent_;
};

} // namespace orvalin::automation
