#pragma once

// The main window's message loop when GetMessageW fails. A message that the thread
// cannot receive (one too large for it) fails the call and is lost, and the loop goes
// on; only a run of failures with no message between them ends it.

#include <windows.h>

namespace orvalin {

class ReceiveFailures {
public:
    static constexpr int endingRun = 100;

    // Writes the failure, with the text of its last error, to the diagnostics log. True
    // when it is the last of a run of endingRun.
    bool failed(BOOL result, DWORD lastError);

    // A message came: the run is broken.
    void received() noexcept { run_ = 0; }

private:
    int run_ = 0;
};

} // namespace orvalin
