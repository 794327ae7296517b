#pragma once

// The Windows the stand-ins act as, from ORVALIN_DEVHOST_WINDOWS: "11" (Windows 11
// 24H2, also when unset) or "10" (Windows 10 22H2). Read at every call, so that a test
// can change it for the stand-ins of its own process.

namespace orvalin::devhost {

enum class ActingWindows { windows10, windows11 };

ActingWindows actingWindows();

inline constexpr wchar_t actingWindowsVariable[] = L"ORVALIN_DEVHOST_WINDOWS";

} // namespace orvalin::devhost
