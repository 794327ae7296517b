#include "devhost/order_events.h"

#include "base/handle.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalin::devhost {
namespace {

constexpr DWORD watchMs = 1;
constexpr UINT deliverMessage = WM_APP;
constexpr wchar_t deliveryClass[] = L"OrvalinStandInWinEvents";

struct Raised {
    DWORD event;
    HWND window;
    LONG objectId;
    DWORD time;
};

struct Watch {
    WINEVENTPROC callback;
    DWORD threadId;
    DWORD eventMin;
    DWORD eventMax;
    HWND delivery; // a message-only window of the hooking thread
    std::vector<Raised> raised;

    bool wants(DWORD event) const { return eventMin <= event && event <= eventMax; }
};

std::vector<HWND> zOrder()
{
    std::vector<HWND> windows;
    EnumWindows(
        [](HWND window, LPARAM list) {
            reinterpret_cast<std::vector<HWND>*>(list)->push_back(window);
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&windows));
    return windows;
}

// A window of the thread went up: a window that was above it is below it now.
bool raisedAWindowOf(DWORD threadId, const std::vector<HWND>& before, const std::vector<HWND>& now)
{
    for (auto window = now.begin(); window != now.end(); ++window) {
        if (GetWindowThreadProcessId(*window, nullptr) != threadId) {
            continue;
        }
        const auto wasAt = std::find(before.begin(), before.end(), *window);
        for (auto above = before.begin(); above != wasAt && wasAt != before.end(); ++above) {
            if (std::find(window + 1, now.end(), *above) != now.end()) {
                return true;
            }
        }
    }
    return false;
}

// Runs while there are watches and ends by itself after the last; at the end of the
// process it is stopped and joined.
class OrderWatcher {
public:
    void add(HWINEVENTHOOK hook, Watch watch)
    {
        const std::lock_guard lock(mutex_);
        watches_[hook] = std::move(watch);
        if (running_ || stopping_) {
            return;
        }
        if (thread_.joinable()) {
            thread_.join(); // it has left its loop already
        }
        running_ = true;
        thread_ = std::thread([this] { run(); });
    }

    HWND remove(HWINEVENTHOOK hook)
    {
        const std::lock_guard lock(mutex_);
        const auto found = watches_.find(hook);
        if (found == watches_.end()) {
            return nullptr;
        }
        const HWND delivery = found->second.delivery;
        watches_.erase(found);
        return delivery;
    }

    // The events raised for the hook since its last delivery.
    std::vector<Raised> take(HWINEVENTHOOK hook, WINEVENTPROC& callback, DWORD& threadId)
    {
        const std::lock_guard lock(mutex_);
        const auto found = watches_.find(hook);
        if (found == watches_.end()) {
            return {};
        }
        callback = found->second.callback;
        threadId = found->second.threadId;
        return std::move(found->second.raised);
    }

    void stop()
    {
        {
            const std::lock_guard lock(mutex_);
            stopping_ = true;
        }
        SetEvent(stopped_.get());
        if (thread_.joinable()) {
            thread_.join();
        }
    }

private:
    void run()
    {
        HWND lastForeground = GetForegroundWindow();
        std::vector<HWND> lastOrder = zOrder();
        while (WaitForSingleObject(stopped_.get(), watchMs) == WAIT_TIMEOUT) {
            const HWND foreground = GetForegroundWindow();
            std::vector<HWND> order = zOrder();
            const DWORD foregroundThread =
                foreground != lastForeground && foreground ? GetWindowThreadProcessId(foreground, nullptr) : 0;
            std::vector<HWND> deliveries;
            {
                const std::lock_guard lock(mutex_);
                if (watches_.empty()) {
                    running_ = false;
                    return;
                }
                for (auto& [hook, watch] : watches_) {
                    const size_t before = watch.raised.size();
                    if (foregroundThread == watch.threadId && watch.wants(EVENT_SYSTEM_FOREGROUND)) {
                        watch.raised.push_back({EVENT_SYSTEM_FOREGROUND, foreground, OBJID_WINDOW, GetTickCount()});
                    }
                    if (order != lastOrder && watch.wants(EVENT_OBJECT_REORDER)
                        && raisedAWindowOf(watch.threadId, lastOrder, order)) {
                        // It names the container whose children moved: the desktop's client.
                        watch.raised.push_back(
                            {EVENT_OBJECT_REORDER, GetDesktopWindow(), OBJID_CLIENT, GetTickCount()});
                    }
                    if (before == 0 && !watch.raised.empty()) {
                        deliveries.push_back(watch.delivery);
                    }
                }
            }
            for (const HWND delivery : deliveries) {
                PostMessageW(delivery, deliverMessage, 0, 0);
            }
            lastForeground = foreground;
            lastOrder = std::move(order);
        }
        const std::lock_guard lock(mutex_);
        running_ = false;
    }

    std::mutex mutex_;
    UniqueHandle stopped_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::map<HWINEVENTHOOK, Watch> watches_;
    std::thread thread_;
    bool running_ = false;
    bool stopping_ = false;
};

// Never destroyed: a hook may still be removed after static destruction began.
OrderWatcher& watcher()
{
    static OrderWatcher& instance = *new OrderWatcher;
    return instance;
}

struct StopAtExit {
    ~StopAtExit() { watcher().stop(); }
} stopAtExit;

LRESULT CALLBACK deliver(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message != deliverMessage) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    const auto hook = reinterpret_cast<HWINEVENTHOOK>(GetWindowLongPtrW(window, GWLP_USERDATA));
    WINEVENTPROC callback = nullptr;
    DWORD threadId = 0;
    for (const Raised& raised : watcher().take(hook, callback, threadId)) {
        callback(hook, raised.event, raised.window, raised.objectId, CHILDID_SELF, threadId, raised.time);
    }
    return 0;
}

HWND createDeliveryWindow(HWINEVENTHOOK hook)
{
    static const ATOM registered = [] {
        WNDCLASSW windowClass{};
        windowClass.lpfnWndProc = deliver;
        windowClass.hInstance = GetModuleHandleW(nullptr);
        windowClass.lpszClassName = deliveryClass;
        return RegisterClassW(&windowClass);
    }();
    if (!registered) {
        return nullptr;
    }
    const HWND window = CreateWindowExW(0, deliveryClass, L"", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                        GetModuleHandleW(nullptr), nullptr);
    if (window) {
        SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(hook));
    }
    return window;
}

} // namespace

void watchOrderEvents(HWINEVENTHOOK hook, DWORD eventMin, DWORD eventMax, WINEVENTPROC callback, DWORD threadId)
{
    const auto holds = [&](DWORD event) { return eventMin <= event && event <= eventMax; };
    if (!holds(EVENT_SYSTEM_FOREGROUND) && !holds(EVENT_OBJECT_REORDER)) {
        return;
    }
    if (const HWND delivery = createDeliveryWindow(hook)) {
        watcher().add(hook, Watch{callback, threadId, eventMin, eventMax, delivery, {}});
    }
}

void stopOrderEvents(HWINEVENTHOOK hook)
{
    if (const HWND delivery = watcher().remove(hook)) {
        DestroyWindow(delivery);
    }
}

} // namespace orvalin::devhost
