#include "tests/support/process.h"

#include "base/errors.h"
#include "tests/support/wait.h"

#include <cstdio>
#include <vector>

namespace orvalin::testing {
namespace {

std::map<std::wstring, std::wstring> currentEnvironment()
{
    std::map<std::wstring, std::wstring> variables;
    wchar_t* block = GetEnvironmentStringsW();
    for (const wchar_t* entry = block; *entry; entry += wcslen(entry) + 1) {
        const std::wstring text(entry);
        const size_t equals = text.find(L'=', 1); // names like "=C:" start with '='
        if (equals != std::wstring::npos) {
            variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
    }
    FreeEnvironmentStringsW(block);
    return variables;
}

std::vector<wchar_t> environmentBlock(const LaunchOptions& options)
{
    auto variables = currentEnvironment();
    for (const auto& [name, value] : options.environment) {
        if (value) {
            variables[name] = *value;
        } else {
            variables.erase(name);
        }
    }
    std::vector<wchar_t> block;
    for (const auto& [name, value] : variables) {
        const std::wstring entry = name + L"=" + value;
        block.insert(block.end(), entry.begin(), entry.end());
        block.push_back(L'\0');
    }
    block.push_back(L'\0');
    return block;
}

// Every child joins one job, ended when this process's handle to it closes: a test
// process killed at its time limit leaves none of its programs running (they would
// keep the shortcuts and windows the next tests need). Wine starts a process
// detached from its parent's Unix process tree, where the killer cannot find it.
HANDLE childrenJob()
{
    static const UniqueHandle job = [] {
        UniqueHandle created(checkWin32(CreateJobObjectW(nullptr, nullptr)));
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        checkWin32(SetInformationJobObject(created.get(), JobObjectExtendedLimitInformation,
                                           &limits, sizeof(limits)));
        return created;
    }();
    return job.get();
}

} // namespace

std::wstring siblingPath(const wchar_t* fileName)
{
    std::wstring path(MAX_PATH, L'\0');
    const DWORD length = checkWin32(GetModuleFileNameW(nullptr, path.data(), MAX_PATH));
    path.resize(length);
    return path.substr(0, path.find_last_of(L"\\/") + 1) + fileName;
}

ChildProcess::ChildProcess(const std::wstring& path, const LaunchOptions& options)
{
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    if (options.showWindow) {
        startup.dwFlags = STARTF_USESHOWWINDOW;
        startup.wShowWindow = *options.showWindow;
    }
    std::wstring commandLine = L"\"" + path + L"\"";
    if (!options.arguments.empty()) {
        commandLine += L" " + options.arguments;
    }
    std::vector<wchar_t> environment = environmentBlock(options);
    PROCESS_INFORMATION process{};
    // A start can fail for want of a system resource while the machine is busy; a
    // second attempt tells that apart from a program that cannot start at all.
    auto start = [&] {
        return CreateProcessW(path.c_str(), commandLine.data(), nullptr, nullptr, FALSE,
                              CREATE_UNICODE_ENVIRONMENT | CREATE_SUSPENDED, environment.data(),
                              nullptr, &startup, &process);
    };
    if (!start()) {
        std::fprintf(stderr, "starting %ls failed with error %lu; trying once more\n", path.c_str(),
                     GetLastError());
        checkWin32(start());
    }
    const UniqueHandle thread(process.hThread);
    process_.reset(process.hProcess);
    id_ = process.dwProcessId;
    // Joined before its first instruction, so that whatever it starts is in the job too.
    if (!AssignProcessToJobObject(childrenJob(), process_.get())) {
        const DWORD error = GetLastError();
        TerminateProcess(process_.get(), 255);
        SetLastError(error);
        raiseLastError();
    }
    checkWin32(ResumeThread(thread.get()) != static_cast<DWORD>(-1));
}

ChildProcess::~ChildProcess()
{
    if (process_ && WaitForSingleObject(process_.get(), 0) == WAIT_TIMEOUT) {
        TerminateProcess(process_.get(), 255);
        WaitForSingleObject(process_.get(), defaultWaitMs);
    }
}

HWND ChildProcess::findWindow(const wchar_t* wantedClass) const
{
    struct Search {
        DWORD processId;
        const wchar_t* className;
        HWND found;
    } search{id_, wantedClass, nullptr};
    EnumWindows(
        [](HWND window, LPARAM parameter) -> BOOL {
            auto& search = *reinterpret_cast<Search*>(parameter);
            DWORD owner = 0;
            GetWindowThreadProcessId(window, &owner);
            if (owner == search.processId && IsWindowVisible(window)
                && className(window) == search.className) {
                search.found = window;
                return FALSE;
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

HWND ChildProcess::waitForWindow(const wchar_t* wantedClass) const
{
    HWND window = nullptr;
    waitUntil([&] { return (window = findWindow(wantedClass)) != nullptr; });
    return window;
}

std::optional<DWORD> ChildProcess::waitForExit() const
{
    return exitCodeWithin(defaultWaitMs);
}

std::optional<DWORD> ChildProcess::exitCodeWithin(DWORD milliseconds) const
{
    if (WaitForSingleObject(process_.get(), milliseconds) != WAIT_OBJECT_0) {
        return std::nullopt;
    }
    DWORD code = 0;
    checkWin32(GetExitCodeProcess(process_.get(), &code));
    return code;
}

std::wstring className(HWND window)
{
    wchar_t name[256] = {};
    GetClassNameW(window, name, 256);
    return name;
}

std::wstring windowText(HWND window)
{
    std::wstring text(GetWindowTextLengthW(window) + 1, L'\0');
    text.resize(GetWindowTextW(window, text.data(), static_cast<int>(text.size())));
    return text;
}

RECT windowRect(HWND window)
{
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

RECT clientOnScreen(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    return client;
}

bool isTopmost(HWND window)
{
    return (GetWindowLongPtrW(window, GWL_EXSTYLE) & WS_EX_TOPMOST) != 0;
}

} // namespace orvalin::testing
