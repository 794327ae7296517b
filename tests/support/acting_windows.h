#pragma once

#include "devhost/acting_windows.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <string>

namespace orvalin::testing {

// The stand-ins of this process, and every program it starts meanwhile, act as the
// given Windows for the life of the object.
class ActingAs {
public:
    explicit ActingAs(devhost::ActingWindows windows)
    {
        SetEnvironmentVariableW(devhost::actingWindowsVariable,
                                windows == devhost::ActingWindows::windows10 ? L"10" : L"11");
    }
    ~ActingAs() { SetEnvironmentVariableW(devhost::actingWindowsVariable, nullptr); }
    ActingAs(const ActingAs&) = delete;
    ActingAs& operator=(const ActingAs&) = delete;
};

// For tests that run as both: INSTANTIATE_TEST_SUITE_P(..., testing::Values(windows10, windows11), actingWindowsName).
inline std::string actingWindowsName(const ::testing::TestParamInfo<devhost::ActingWindows>& info)
{
    return info.param == devhost::ActingWindows::windows10 ? "Windows10" : "Windows11";
}

} // namespace orvalin::testing
