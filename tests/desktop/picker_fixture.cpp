#include "tests/desktop/picker_fixture.h"

#include "desktop/pickers.h"
#include "tests/support/wait.h"

#include <string_view>

namespace orvalin::testing {
namespace {

constexpr wchar_t ownerClassName[] = L"OrvalinTestPickerOwner";

bool registerClass(const wchar_t* name, WNDPROC procedure, const wchar_t* cursor, UINT style = 0)
{
    WNDCLASSW windowClass{};
    windowClass.style = style;
    windowClass.lpfnWndProc = procedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = cursor ? LoadCursorW(nullptr, cursor) : nullptr;
    windowClass.lpszClassName = name;
    return RegisterClassW(&windowClass) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

bool isPickerMessage(UINT message)
{
    return message == RegionPickedMessage || message == WindowPickedMessage || message == PickerClosedMessage;
}

} // namespace

void registerPickerClasses()
{
    static const bool registered
        = registerClass(previewWindowClassName, previewWindowProcedure, nullptr, previewWindowClassStyle)
        && registerClass(pickerWindowClassName, pickerWindowProcedure, IDC_CROSS);
    ASSERT_TRUE(registered);
}

RecordingOwner::RecordingOwner(DesktopState& state)
    : state_(state)
{
    registerPickerClasses();
    static const bool registered = registerClass(ownerClassName, procedure, nullptr);
    EXPECT_TRUE(registered);
    handle_ = CreateWindowExW(0, ownerClassName, L"Picker owner", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                              GetModuleHandleW(nullptr), nullptr);
    SetWindowLongPtrW(handle_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
    state_.mainWindow = handle_;
}

RecordingOwner::~RecordingOwner()
{
    DestroyWindow(handle_);
}

LRESULT CALLBACK RecordingOwner::procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    auto* owner = reinterpret_cast<RecordingOwner*>(GetWindowLongPtrW(window, GWLP_USERDATA));
    if (!owner || !isPickerMessage(message)) {
        return DefWindowProcW(window, message, wParam, lParam);
    }
    PickerMessage record{message, wParam, {}, acceptPickerMessage(owner->state_, message)};
    if (message == RegionPickedMessage && record.accepted) {
        record.region = *reinterpret_cast<const RECT*>(lParam);
    }
    owner->messages.push_back(record);
    return 0;
}

PickerFixture::PickerFixture()
    : state(std::make_unique<DesktopState>(GetModuleHandleW(nullptr), runUntilStopped))
{
}

PickerFixture::~PickerFixture()
{
    // A test that failed may leave it open.
    if (state->picker.window) {
        SendMessageW(state->picker.window, WM_CLOSE, 0, 0);
    }
}

int PickerFixture::pickerWindowCount()
{
    int count = 0;
    EnumThreadWindows(
        GetCurrentThreadId(),
        [](HWND window, LPARAM found) -> BOOL {
            wchar_t name[64]{};
            GetClassNameW(window, name, 64);
            if (std::wstring_view(name) == pickerWindowClassName) {
                ++*reinterpret_cast<int*>(found);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&count));
    return count;
}

bool PickerFixture::waitUntilClosed() const
{
    return waitUntil([&] { return state->picker.window == nullptr; });
}

void MainWindowWithPickers::SetUp()
{
    registerPickerClasses();
    MainWindowFixture::SetUp();
}

MainWindowWithPickers::~MainWindowWithPickers()
{
    if (state->picker.window) {
        SendMessageW(state->picker.window, WM_CLOSE, 0, 0);
    }
}

bool hasSettled(const HelperWindow& application)
{
    // Idle: it has also handled the focus events of its own activation, which would
    // otherwise take the activation back later.
    return waitUntil([&] { return GetForegroundWindow() == application.window(); })
        && WaitForInputIdle(application.process().handle(), defaultWaitMs) == 0;
}

HWND visibleWindowBelow(HWND window)
{
    HWND below = GetWindow(window, GW_HWNDNEXT);
    while (below && !IsWindowVisible(below)) {
        below = GetWindow(below, GW_HWNDNEXT);
    }
    return below;
}

} // namespace orvalin::testing
