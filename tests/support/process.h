#pragma once

// Starting the project's executables as separate processes and finding their windows.

#include "base/handle.h"

#include <windows.h>

#include <map>
#include <optional>
#include <string>

namespace orvalin::testing {

// A file next to the running test executable (the build puts every executable in one folder).
std::wstring siblingPath(const wchar_t* fileName);

struct LaunchOptions {
    // Variables to set (a value) or remove (no value) in the child's environment.
    std::map<std::wstring, std::optional<std::wstring>> environment;
    std::optional<WORD> showWindow; // STARTF_USESHOWWINDOW with this value
    std::wstring arguments;
};

class ChildProcess {
public:
    ChildProcess(const std::wstring& path, const LaunchOptions& options = {});
    ChildProcess(ChildProcess&&) noexcept = default;
    // Ends a process that is still running, so a failed test leaves nothing behind.
    ~ChildProcess();

    DWORD id() const noexcept { return id_; }
    HANDLE handle() const noexcept { return process_.get(); }

    // The first visible top-level window of the process with this class, or null.
    HWND findWindow(const wchar_t* className) const;
    HWND waitForWindow(const wchar_t* className) const;

    // The exit code, or nullopt when the process is still running after the bound.
    std::optional<DWORD> waitForExit() const;
    // The exit code, or nullopt while the process runs.
    std::optional<DWORD> exitCode() const { return exitCodeWithin(0); }

private:
    std::optional<DWORD> exitCodeWithin(DWORD milliseconds) const;

    UniqueHandle process_;
    DWORD id_ = 0;
};

std::wstring className(HWND window);
std::wstring windowText(HWND window);
RECT windowRect(HWND window);     // empty when the window is gone
RECT clientOnScreen(HWND window); // the client area in screen pixels
bool isTopmost(HWND window);

} // namespace orvalin::testing
