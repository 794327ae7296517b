#pragma once

// Reading what the code under test writes to standard output or standard error.

#include <cstdio>
#include <string>

namespace orvalin::testing {

// Sends a standard stream (stdout or stderr) into a temporary file from construction
// until stop() or destruction; text-mode line ends are read back as "\n".
class CapturedStream {
public:
    explicit CapturedStream(FILE* stream);
    ~CapturedStream();
    CapturedStream(const CapturedStream&) = delete;
    CapturedStream& operator=(const CapturedStream&) = delete;

    // Everything written so far, while captured or after.
    std::string text() const;

    // Gives the stream back, so that test failures are seen again.
    void stop() noexcept;

private:
    FILE* stream_;
    std::wstring path_;
    int savedDescriptor_ = -1;
};

} // namespace orvalin::testing
