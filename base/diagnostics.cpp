#include "base/diagnostics.h"

#include <windows.h>

#include <cstdio>
#include <io.h>
#include <share.h>
#include <vector>

namespace orvalin {

bool diagnosticsEnabled = false;

namespace {

constexpr wchar_t diagnosticsVariable[] = L"ORVALIN_DIAGNOSTICS";
constexpr DWORD pathCapacity = 32768;

// True when the variable exists, is not empty and fitted with its terminator.
bool readDiagnosticsPath(std::vector<wchar_t>& path)
{
    path.assign(pathCapacity, L'\0');
    const DWORD length = GetEnvironmentVariableW(diagnosticsVariable, path.data(), pathCapacity);
    return length >= 1 && length <= pathCapacity - 1;
}

// Standard output onto a new or truncated text file that no other process may open
// while we run. The file is opened with an explicit no-sharing mode and then put
// under stdout, because not every runtime's reopen denies sharing by itself.
bool redirectStandardOutput(const wchar_t* path)
{
    FILE* file = _wfsopen(path, L"w", _SH_DENYRW);
    if (!file) {
        return false;
    }
    FILE* reopened = nullptr;
    const bool redirected = _wfreopen_s(&reopened, L"NUL", L"w", stdout) == 0
        && _dup2(_fileno(file), _fileno(stdout)) == 0;
    fclose(file);
    return redirected;
}

} // namespace

void openDiagnostics()
{
    std::vector<wchar_t> path;
    if (!readDiagnosticsPath(path) || !redirectStandardOutput(path.data())) {
        return;
    }
    setvbuf(stdout, nullptr, _IONBF, 0);
    diagnosticsEnabled = true;
}

} // namespace orvalin
