#include "base/receive_failures.h"

#include "base/errors.h"

#include <cwchar>

namespace orvalin {

bool ReceiveFailures::failed(BOOL result, DWORD lastError)
{
    ++run_;
    const std::wstring text = errorMessage(hresult_error(hresultFromLastError(lastError), nullptr));
    std::wprintf(L"GetMessageW failed (%d of %d in a row): returned %d, error %lu: %ls\n", run_, endingRun, result,
                 lastError, text.c_str());
    return run_ == endingRun;
}

} // namespace orvalin
