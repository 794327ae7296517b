#include "app/startup.h"

#include "app/dpi_awareness.h"
#include "base/diagnostics.h"
#include "base/forged_messages.h"
#include "base/receive_failures.h"
#include "capture/worker.h"
#include "desktop/main_window.h"
#include "desktop/pickers.h"

#include <array>
#include <cstdint>

namespace orvalin {
namespace {

constexpr wchar_t messageCaption[] = L"Orvalin";
constexpr wchar_t scalingFailedText[] = L"Orvalin could not initialize display scaling.";
constexpr wchar_t registrationFailedText[] = L"Could not register the Orvalin windows.";
constexpr wchar_t creationFailedText[] = L"Could not create the Orvalin controls.";

constexpr int iconResource = 101;
constexpr int clientWidth = 700; // device-independent pixels
constexpr int clientHeight = 430;

struct WindowClass {
    const wchar_t* name;
    WNDPROC procedure;
    UINT style;
    const wchar_t* cursor; // system cursor, or null
    bool icons;            // large and small icons of the icon group
};

// Registered in this order.
const std::array<WindowClass, 3> windowClasses{{
    {previewWindowClassName, previewWindowProcedure, previewWindowClassStyle, nullptr, false},
    {pickerWindowClassName, pickerWindowProcedure, 0, IDC_CROSS, false},
    {mainWindowClassName, mainWindowProcedure, CS_DBLCLKS, IDC_ARROW, true},
}};

int showStartupError(const wchar_t* text)
{
    MessageBoxW(nullptr, text, messageCaption, MB_ICONERROR);
    return 1;
}

HICON loadIcon(HINSTANCE instance, int widthMetric, int heightMetric)
{
    return static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(iconResource), IMAGE_ICON,
                                         GetSystemMetrics(widthMetric), GetSystemMetrics(heightMetric),
                                         LR_SHARED));
}

bool registerWindowClass(HINSTANCE instance, const WindowClass& windowClass)
{
    const HCURSOR cursor = windowClass.cursor ? LoadCursorW(nullptr, windowClass.cursor) : nullptr;
    if (!windowClass.icons) {
        WNDCLASSW plain{};
        plain.style = windowClass.style;
        plain.lpfnWndProc = windowClass.procedure;
        plain.hInstance = instance;
        plain.hCursor = cursor;
        plain.lpszClassName = windowClass.name;
        return RegisterClassW(&plain) != 0;
    }
    WNDCLASSEXW extended{};
    extended.cbSize = sizeof(extended);
    extended.style = windowClass.style;
    extended.lpfnWndProc = windowClass.procedure;
    extended.hInstance = instance;
    extended.hIcon = loadIcon(instance, SM_CXICON, SM_CYICON);
    extended.hCursor = cursor;
    extended.lpszClassName = windowClass.name;
    extended.hIconSm = loadIcon(instance, SM_CXSMICON, SM_CYSMICON);
    return RegisterClassExW(&extended) != 0;
}

bool registerWindowClasses(HINSTANCE instance)
{
    for (const WindowClass& windowClass : windowClasses) {
        if (!registerWindowClass(instance, windowClass)) {
            return false;
        }
    }
    return true;
}

// The default client size at the system DPI, not that of the monitor the window lands on.
SIZE mainWindowSize()
{
    const UINT dpi = GetDpiForSystem();
    RECT rect{0, 0, MulDiv(clientWidth, dpi, 96), MulDiv(clientHeight, dpi, 96)};
    AdjustWindowRectExForDpi(&rect, WS_OVERLAPPEDWINDOW, FALSE, 0, dpi);
    return SIZE{rect.right - rect.left, rect.bottom - rect.top};
}

HWND createMainWindow(DesktopState& state)
{
    const SIZE size = mainWindowSize();
    return CreateWindowExW(0, mainWindowClassName, mainWindowTitle, WS_OVERLAPPEDWINDOW,
                           CW_USEDEFAULT, CW_USEDEFAULT, size.cx, size.cy, nullptr, nullptr,
                           state.instance, &state);
}

// Windows gives a process's first ShowWindow the show state of its launcher's
// STARTUPINFO instead of the one asked for; a second call then shows it normally.
void showNormally(HWND window)
{
    ShowWindow(window, SW_SHOWNORMAL);
    if (IsIconic(window) || IsZoomed(window) || !IsWindowVisible(window)) {
        ShowWindow(window, SW_SHOWNORMAL);
    }
}

int runMessageLoop(HWND mainWindow)
{
    MSG message{};
    ReceiveFailures failures;
    for (;;) {
        SetLastError(ERROR_SUCCESS); // so that a failure's error is its own
        const BOOL result = GetMessageW(&message, nullptr, 0, 0);
        // Documented as -1; no negative result brings a message.
        if (result < 0) {
            if (failures.failed(result, GetLastError())) {
                return 1;
            }
            continue;
        }
        failures.received();
        if (isForgedMessage(message)) {
            continue; // posted by some other program
        }
        if (result == 0) {
            // The program's own quit comes once its main window is gone.
            if (IsWindow(mainWindow)) {
                continue; // posted to the thread by some other program
            }
            return static_cast<int>(static_cast<uint32_t>(message.wParam));
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

} // namespace

int startOrvalin(HINSTANCE instance)
{
    openDiagnostics();
    if (!becomePerMonitorV2Aware()) {
        return showStartupError(scalingFailedText);
    }
    return runDesktop(instance, runCaptureWorker);
}

int runDesktop(HINSTANCE instance, WorkerEntry workerEntry)
{
    if (!registerWindowClasses(instance)) {
        return showStartupError(registrationFailedText);
    }
    DesktopState state(instance, workerEntry);
    const HWND mainWindow = createMainWindow(state);
    if (!mainWindow) {
        return showStartupError(creationFailedText);
    }
    showNormally(mainWindow);
    return runMessageLoop(mainWindow);
}

} // namespace orvalin
