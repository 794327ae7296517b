#pragma once

// The one pixel layout every GDI copy of the dev host and its tests uses: 32 bits a
// pixel, rows top down.

#include <windows.h>

namespace orvalin::devhost {

inline BITMAPINFO topDownBitmapInfo(LONG width, LONG height)
{
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(info.bmiHeader);
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    return info;
}

} // namespace orvalin::devhost
