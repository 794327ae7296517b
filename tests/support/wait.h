#pragma once

#include <windows.h>

#include <functional>

namespace orvalin::testing {

// Generous: the host may be slow, but a condition that holds is seen at once.
inline constexpr DWORD defaultWaitMs = 30000;

// Polls until the condition holds or the bound passes; pumps this thread's messages
// meanwhile so that windows of the test process keep working.
bool waitUntil(const std::function<bool()>& condition, DWORD timeoutMs = defaultWaitMs);

} // namespace orvalin::testing
