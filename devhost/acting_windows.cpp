#include "devhost/acting_windows.h"

#include <windows.h>

#include <cwchar>
#include <iterator>

namespace orvalin::devhost {

ActingWindows actingWindows()
{
    wchar_t value[8] = {};
    const DWORD length = GetEnvironmentVariableW(actingWindowsVariable, value, static_cast<DWORD>(std::size(value)));
    return length > 0 && length < std::size(value) && std::wcscmp(value, L"10") == 0 ? ActingWindows::windows10
                                                                                        : ActingWindows::windows11;
}

} // namespace orvalin::devhost
