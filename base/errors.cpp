#include "base/errors.h"

#include <cstdio>
#include <cwctype>
#include <memory>
#include <new>

namespace orvalin {
namespace {

struct BstrFree {
    void operator()(wchar_t* text) const noexcept { SysFreeString(text); }
};
using UniqueBstr = std::unique_ptr<wchar_t, BstrFree>;

struct LocalMemoryFree {
    void operator()(wchar_t* text) const noexcept { LocalFree(text); }
};

Microsoft::WRL::ComPtr<IRestrictedErrorInfo> takeRestrictedErrorInfo() noexcept
{
    Microsoft::WRL::ComPtr<IRestrictedErrorInfo> info;
    if (FAILED(GetRestrictedErrorInfo(info.GetAddressOf()))) {
        info.Reset();
    }
    return info;
}

std::wstring withoutTrailingSpace(const wchar_t* text, size_t length)
{
    while (length > 0 && std::iswspace(text[length - 1])) {
        --length;
    }
    return std::wstring(text, length);
}

std::wstring withoutTrailingSpace(const wchar_t* text)
{
    return text ? withoutTrailingSpace(text, wcslen(text)) : std::wstring();
}

// The restricted description, else the plain one, when the record belongs to this HRESULT.
bool restrictedMessage(const hresult_error& error, std::wstring& message)
{
    IRestrictedErrorInfo* info = error.restrictedInfo();
    if (!info) {
        return false;
    }
    BSTR description = nullptr;
    BSTR restrictedDescription = nullptr;
    BSTR capabilitySid = nullptr;
    HRESULT reported = S_OK;
    const HRESULT hr = info->GetErrorDetails(&description, &reported, &restrictedDescription, &capabilitySid);
    const UniqueBstr ownedDescription(description);
    const UniqueBstr ownedRestricted(restrictedDescription);
    const UniqueBstr ownedSid(capabilitySid);
    if (FAILED(hr) || reported != error.code()) {
        return false;
    }
    const bool hasRestricted = restrictedDescription && restrictedDescription[0] != L'\0';
    message = withoutTrailingSpace(hasRestricted ? restrictedDescription : description);
    return true;
}

std::wstring systemMessage(HRESULT hr)
{
    wchar_t* buffer = nullptr;
    const DWORD length = FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, static_cast<DWORD>(hr), MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
        reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    const std::unique_ptr<wchar_t, LocalMemoryFree> owned(buffer);
    if (length == 0 || !buffer) {
        return {};
    }
    return withoutTrailingSpace(buffer, length);
}

} // namespace

hresult_error::hresult_error(HRESULT code)
    : hresult_error(code, takeRestrictedErrorInfo())
{
}

hresult_error::hresult_error(HRESULT code, Microsoft::WRL::ComPtr<IRestrictedErrorInfo> info) noexcept
    : code_(code), info_(std::move(info))
{
    std::snprintf(what_, sizeof(what_), "hresult_error 0x%08lX", static_cast<unsigned long>(code));
}

void raiseHresult(HRESULT hr)
{
    if (hr == E_OUTOFMEMORY) {
        throw std::bad_alloc();
    }
    throw hresult_error(hr);
}

HRESULT hresultFromLastError(DWORD code) noexcept
{
    const auto value = static_cast<HRESULT>(code);
    return value > 0 ? static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu)) : value;
}

void raiseLastError()
{
    raiseHresult(hresultFromLastError(GetLastError()));
}

std::wstring errorMessage(const hresult_error& error)
{
    std::wstring message;
    if (restrictedMessage(error, message)) {
        return message;
    }
    return systemMessage(error.code());
}

} // namespace orvalin
