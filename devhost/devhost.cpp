#include "devhost/devhost.h"

namespace orvalin::devhost {

platform::Table standInTable()
{
    platform::Table table = platform::systemTable();
    table.setProcessDpiAwarenessContext = setProcessDpiAwarenessContext;
    table.dwmGetWindowAttribute = dwmGetWindowAttribute;
    return table;
}

void install()
{
    platform::install(standInTable());
}

} // namespace orvalin::devhost
