#include "base/receive_failures.h"

#include "base/errors.h"
#include "tests/support/output.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace orvalin {
namespace {

std::string narrow(const std::wstring& text)
{
    return std::string(text.begin(), text.end()); // the system's texts of these errors are ASCII
}

TEST(ReceiveFailures, OnlyAnUnbrokenRunEndsTheLoopAndEveryFailureIsLogged)
{
    testing::CapturedStream output(stdout);
    ReceiveFailures failures;
    for (int i = 1; i < ReceiveFailures::endingRun; ++i) {
        EXPECT_FALSE(failures.failed(-1, ERROR_ACCESS_DENIED));
    }
    failures.received();
    for (int i = 1; i < ReceiveFailures::endingRun; ++i) {
        EXPECT_FALSE(failures.failed(-1, ERROR_INVALID_WINDOW_HANDLE));
    }
    EXPECT_TRUE(failures.failed(-1, ERROR_INVALID_WINDOW_HANDLE));
    output.stop();

    const std::string log = output.text();
    EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 2 * ReceiveFailures::endingRun - 1);
    const std::string first = "GetMessageW failed (1 of 100 in a row): returned -1, error 5: "
        + narrow(errorMessage(hresult_error(HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED), nullptr))) + "\n";
    const std::string last = "GetMessageW failed (100 of 100 in a row): returned -1, error 1400: "
        + narrow(errorMessage(hresult_error(HRESULT_FROM_WIN32(ERROR_INVALID_WINDOW_HANDLE), nullptr))) + "\n";
    EXPECT_EQ(log.substr(0, first.size()), first);
    ASSERT_GE(log.size(), last.size());
    EXPECT_EQ(log.substr(log.size() - last.size()), last);
}

} // namespace
} // namespace orvalin
