#include "tests/support/output.h"

#include <windows.h>

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace orvalin::testing {
namespace {

std::wstring temporaryFile()
{
    wchar_t folder[MAX_PATH + 1];
    wchar_t path[MAX_PATH + 1];
    if (!GetTempPathW(MAX_PATH + 1, folder) || !GetTempFileNameW(folder, L"out", 0, path)) {
        throw std::runtime_error("no temporary file");
    }
    return path;
}

} // namespace

CapturedStream::CapturedStream(FILE* stream) : stream_(stream), path_(temporaryFile())
{
    std::fflush(stream_);
    const int file = _wopen(path_.c_str(), _O_WRONLY | _O_TRUNC | _O_TEXT, _S_IWRITE);
    savedDescriptor_ = _dup(_fileno(stream_));
    if (file < 0 || savedDescriptor_ < 0 || _dup2(file, _fileno(stream_)) != 0) {
        throw std::runtime_error("standard stream not captured");
    }
    _close(file);
}

CapturedStream::~CapturedStream()
{
    stop();
    DeleteFileW(path_.c_str());
}

std::string CapturedStream::text() const
{
    if (savedDescriptor_ >= 0) {
        std::fflush(stream_);
    }
    std::ifstream file(std::filesystem::path(path_), std::ios::binary);
    std::string text{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    text.erase(std::remove(text.begin(), text.end(), '\r'), text.end());
    return text;
}

void CapturedStream::stop() noexcept
{
    if (savedDescriptor_ < 0) {
        return;
    }
    std::fflush(stream_);
    _dup2(savedDescriptor_, _fileno(stream_));
    _close(savedDescriptor_);
    savedDescriptor_ = -1;
}

} // namespace orvalin::testing
