#pragma once

// The tint colours the Effects page offers.

#include <windows.h>

#include <array>
#include <cstdint>

namespace orvalin {

struct TintPreset {
    const wchar_t* name;
    COLORREF tintColor;
    int32_t tintAmount; // carried with the preset; choosing a preset changes only the colour
};

// In display order.
inline constexpr std::array<TintPreset, 4> tintPresets{{
    {L"Amber", 0x0040BFFF, 64},
    {L"Red", 0x005050FF, 48},
    {L"Green", 0x006CC94C, 60},
    {L"Blue", 0x00FF8F4C, 52},
}};

} // namespace orvalin
