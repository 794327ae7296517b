#include "devhost/window_manager/press_hook.h"

#include "base/handle.h"

namespace orvalin::devhost {
namespace {

// One hook per process: the procedure finds what to call here.
void (*onPress)(POINT) = nullptr;

LRESULT CALLBACK mouseHook(int code, WPARAM message, LPARAM data)
{
    if (code == HC_ACTION && onPress
        && (message == WM_LBUTTONDOWN || message == WM_RBUTTONDOWN || message == WM_MBUTTONDOWN)) {
        onPress(reinterpret_cast<const MSLLHOOKSTRUCT*>(data)->pt);
    }
    return CallNextHookEx(nullptr, code, message, data);
}

} // namespace

PressHook::PressHook(void (*pressed)(POINT))
{
    onPress = pressed;
    const UniqueHandle ready(CreateEventW(nullptr, TRUE, FALSE, nullptr));
    if (!ready) {
        return;
    }
    thread_ = std::thread([this, event = ready.get()] { run(event); });
    WaitForSingleObject(ready.get(), INFINITE);
}

PressHook::~PressHook()
{
    if (thread_.joinable()) {
        PostThreadMessageW(threadId_, WM_QUIT, 0, 0);
        thread_.join();
    }
    onPress = nullptr;
}

void PressHook::run(HANDLE ready)
{
    threadId_ = GetCurrentThreadId();
    MSG message;
    PeekMessageW(&message, nullptr, 0, 0, PM_NOREMOVE); // the queue, for the quit message
    const HHOOK hook = SetWindowsHookExW(WH_MOUSE_LL, mouseHook, GetModuleHandleW(nullptr), 0);
    installed_ = hook != nullptr;
    SetEvent(ready);
    if (!hook) {
        return;
    }
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        DispatchMessageW(&message);
    }
    UnhookWindowsHookEx(hook);
}

} // namespace orvalin::devhost
