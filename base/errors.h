#pragma once

// How every failed system call is raised, and how an error becomes text.

#include "base/restricted_error_info.h"

#include <windows.h>
#include <wrl/client.h>

#include <exception>
#include <new>
#include <string>

namespace orvalin {

// Conditions the program detects itself; they never reach the user as such.
inline constexpr char captureUnavailableText[] = "Windows Graphics Capture is unavailable";
inline constexpr char regionNotOnOneMonitorText[] = "The region must be contained in one monitor.";
inline constexpr char unexpectedTextureFormatText[] = "Unexpected SDR capture texture format";
inline constexpr char exclusionUnconfirmedText[] = "Capture exclusion affinity could not be confirmed";

// A failed HRESULT, with the Windows Runtime error record the failing call left on
// this thread, if any.
class hresult_error : public std::exception {
public:
    explicit hresult_error(HRESULT code);
    hresult_error(HRESULT code, Microsoft::WRL::ComPtr<IRestrictedErrorInfo> info) noexcept;

    HRESULT code() const noexcept { return code_; }
    IRestrictedErrorInfo* restrictedInfo() const noexcept { return info_.Get(); }
    // "hresult_error 0x%08X", so that an error nobody caught still names its code.
    const char* what() const noexcept override { return what_; }

private:
    HRESULT code_;
    char what_[32];
    Microsoft::WRL::ComPtr<IRestrictedErrorInfo> info_;
};

// E_OUTOFMEMORY raises std::bad_alloc; every other value, 0 included, an hresult_error.
[[noreturn]] void raiseHresult(HRESULT hr);

// The HRESULT of a Win32 error code: positive codes become 0x8007xxxx with their low
// 16 bits, anything else passes unchanged. For sites that save the code before cleaning up.
HRESULT hresultFromLastError(DWORD code) noexcept;

[[noreturn]] void raiseLastError();

inline void checkHresult(HRESULT hr)
{
    if (hr < 0) {
        raiseHresult(hr);
    }
}

// For calls that fail with a zero result, a null handle or a zero atom.
template <typename Result>
Result checkWin32(Result result)
{
    if (!result) {
        raiseLastError();
    }
    return result;
}

// Runs a method body that may raise and turns what it raises into the HRESULT a COM
// method returns: nothing may cross the ABI.
template <typename Body>
HRESULT guarded(Body body) noexcept
{
    try {
        return body();
    } catch (const hresult_error& error) {
        return error.code();
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

// The error's own text, or the system's text for its HRESULT; empty when neither exists.
std::wstring errorMessage(const hresult_error& error);

} // namespace orvalin
