// Start-up as a separate process, the way a user starts the program.

#include "tests/support/process.h"
#include "tests/support/wait.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

namespace orvalin {
namespace {

using testing::ChildProcess;
using testing::LaunchOptions;
using testing::siblingPath;

constexpr wchar_t desktopClass[] = L"OrvalinDesktop";
constexpr wchar_t diagnosticsVariable[] = L"ORVALIN_DIAGNOSTICS";

std::wstring devhostPath()
{
    return siblingPath(L"orvalin-devhost.exe");
}

// A fresh folder of this test's own under the temporary folder.
std::wstring scratchFolder(const wchar_t* name)
{
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring folder = std::wstring(temp) + L"orvalin-" + name + L"-" + std::to_wstring(GetCurrentProcessId());
    CreateDirectoryW(folder.c_str(), nullptr);
    return folder;
}

bool fileExists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void closeAndExpectCleanExit(const ChildProcess& program, HWND window)
{
    PostMessageW(window, WM_CLOSE, 0, 0);
    const auto exitCode = program.waitForExit();
    ASSERT_TRUE(exitCode.has_value()) << "the program did not end after WM_CLOSE";
    EXPECT_EQ(*exitCode, 0u);
}

TEST(Startup, ShowsTheDesktopWindowAndExitsCleanlyOnClose)
{
    ChildProcess program(devhostPath());
    const HWND window = program.waitForWindow(desktopClass);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(testing::windowText(window), L"Orvalin");
    EXPECT_EQ(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_OVERLAPPEDWINDOW,
              static_cast<DWORD>(WS_OVERLAPPEDWINDOW));
    closeAndExpectCleanExit(program, window);
}

TEST(Startup, ClientAreaIsTheDefaultSizeAtTheSystemDpi)
{
    // The high-DPI run sets ORVALIN_EXPECTED_DPI and runs in a prefix at 144 DPI.
    const char* expectedDpi = std::getenv("ORVALIN_EXPECTED_DPI");
    const UINT dpi = expectedDpi ? static_cast<UINT>(std::atoi(expectedDpi)) : 96;
    ASSERT_EQ(GetDpiForSystem(), dpi);
    const SIZE expected = dpi == 144 ? SIZE{1050, 645} : SIZE{700, 430};
    ASSERT_TRUE(dpi == 96 || dpi == 144) << "no expected size for " << dpi << " DPI";

    ChildProcess program(devhostPath());
    const HWND window = program.waitForWindow(desktopClass);
    ASSERT_NE(window, nullptr);
    RECT client{};
    ASSERT_TRUE(GetClientRect(window, &client));
    EXPECT_EQ(client.right - client.left, expected.cx);
    EXPECT_EQ(client.bottom - client.top, expected.cy);
    closeAndExpectCleanExit(program, window);
}

TEST(Startup, StartedMinimisedStillShowsNormally)
{
    LaunchOptions options;
    options.showWindow = SW_MINIMIZE;
    ChildProcess program(devhostPath(), options);
    const HWND window = program.waitForWindow(desktopClass);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(IsIconic(window));
    EXPECT_FALSE(IsZoomed(window));
    WINDOWPLACEMENT placement{};
    placement.length = sizeof(placement);
    ASSERT_TRUE(GetWindowPlacement(window, &placement));
    EXPECT_EQ(placement.showCmd, static_cast<UINT>(SW_SHOWNORMAL));
    closeAndExpectCleanExit(program, window);
}

TEST(Startup, UnusableDiagnosticsValueLeavesDiagnosticsOff)
{
    const std::wstring folder = scratchFolder(L"unusable");
    const std::wstring missingFolderPath = folder + L"\\missing\\log.txt";
    const std::optional<std::wstring> values[] = {std::nullopt, L"", missingFolderPath};
    for (const auto& value : values) {
        SCOPED_TRACE(value ? ::testing::Message() << "\"" << std::string(value->begin(), value->end()) << "\""
                           : ::testing::Message() << "unset");
        LaunchOptions options;
        options.environment[diagnosticsVariable] = value;
        ChildProcess program(devhostPath(), options);
        const HWND window = program.waitForWindow(desktopClass);
        ASSERT_NE(window, nullptr);
        closeAndExpectCleanExit(program, window);
    }
    EXPECT_FALSE(fileExists(folder + L"\\missing"));
    RemoveDirectoryW(folder.c_str());
}

TEST(Startup, DiagnosticsFileIsTruncatedAndNotShared)
{
    const std::wstring folder = scratchFolder(L"diagnostics");
    const std::wstring path = folder + L"\\diagnostics.txt";
    std::ofstream(path.c_str()) << "a line of an earlier run\n";

    LaunchOptions options;
    options.environment[diagnosticsVariable] = path;
    ChildProcess program(devhostPath(), options);
    const HWND window = program.waitForWindow(desktopClass);
    ASSERT_NE(window, nullptr);

    WIN32_FILE_ATTRIBUTE_DATA attributes{};
    ASSERT_TRUE(GetFileAttributesExW(path.c_str(), GetFileExInfoStandard, &attributes));
    EXPECT_EQ(attributes.nFileSizeLow, 0u);
    EXPECT_EQ(attributes.nFileSizeHigh, 0u);

    const HANDLE reader = CreateFileW(path.c_str(), GENERIC_READ,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    const DWORD openError = GetLastError();
    EXPECT_EQ(reader, INVALID_HANDLE_VALUE);
    EXPECT_EQ(openError, static_cast<DWORD>(ERROR_SHARING_VIOLATION));
    if (reader != INVALID_HANDLE_VALUE) {
        CloseHandle(reader);
    }

    closeAndExpectCleanExit(program, window);
    EXPECT_TRUE(DeleteFileW(path.c_str())); // released once the program has ended
    RemoveDirectoryW(folder.c_str());
}

// The built one, or the one unpacked from the release archive when the variable names it.
std::wstring shippedProgram()
{
    wchar_t path[MAX_PATH]{};
    const DWORD length = GetEnvironmentVariableW(L"ORVALIN_SHIPPED_PROGRAM", path, MAX_PATH);
    return length > 0 && length < MAX_PATH ? std::wstring(path) : siblingPath(L"orvalin.exe");
}

// The shipped program loads under the host too; the host refuses the DPI awareness it
// asks for, which is a start-up failure with its own message box and exit code.
TEST(Startup, ShippedProgramReportsRefusedDisplayScaling)
{
    ChildProcess program(shippedProgram());
    const HWND box = program.waitForWindow(L"#32770");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(testing::windowText(box), L"Orvalin");
    std::wstring texts;
    for (HWND child = GetWindow(box, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        texts += testing::windowText(child) + L"\n";
    }
    EXPECT_NE(texts.find(L"Orvalin could not initialize display scaling."), std::wstring::npos);
    PostMessageW(box, WM_COMMAND, IDOK, 0);
    const auto exitCode = program.waitForExit();
    ASSERT_TRUE(exitCode.has_value());
    EXPECT_EQ(*exitCode, 1u);
}

} // namespace
} // namespace orvalin
