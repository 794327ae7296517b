#include "base/errors.h"

#include "base/com_object.h"

#include <gtest/gtest.h>

#include <cwctype>
#include <new>
#include <string>

namespace orvalin {
namespace {

hresult_error raisedFromLastError(DWORD code)
{
    SetLastError(code);
    try {
        checkWin32(FALSE);
    } catch (const hresult_error& error) {
        return error;
    }
    ADD_FAILURE() << "checkWin32(FALSE) raised nothing";
    return hresult_error(S_OK, nullptr);
}

TEST(Errors, LastErrorBecomesHresult)
{
    struct Case {
        DWORD lastError;
        HRESULT expected;
    };
    const Case cases[] = {
        {ERROR_ACCESS_DENIED, static_cast<HRESULT>(0x80070005)},
        {0, 0},
        {0x00012345, static_cast<HRESULT>(0x80072345)}, // only the low 16 bits survive
        {0x80004005, static_cast<HRESULT>(0x80004005)}, // top bit set: passed unchanged
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lastError);
        EXPECT_EQ(raisedFromLastError(c.lastError).code(), c.expected);
        EXPECT_EQ(hresultFromLastError(c.lastError), c.expected);
    }
}

TEST(Errors, SystemTextHasNoTrailingLineBreak)
{
    for (const DWORD code : {DWORD{ERROR_ACCESS_DENIED}, DWORD{0}}) {
        SCOPED_TRACE(code);
        const std::wstring message = errorMessage(raisedFromLastError(code));
        ASSERT_FALSE(message.empty());
        EXPECT_FALSE(std::iswspace(message.back()));
    }
}

TEST(Errors, AccessDeniedHasTheSystemText)
{
    wchar_t* buffer = nullptr;
    ASSERT_NE(FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM
                                 | FORMAT_MESSAGE_IGNORE_INSERTS,
                             nullptr, 0x80070005, 0x0400, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr),
              0u);
    const std::wstring systemText(buffer);
    LocalFree(buffer);
    const std::wstring message = errorMessage(raisedFromLastError(ERROR_ACCESS_DENIED));
    EXPECT_EQ(systemText.substr(0, message.size()), message);
    EXPECT_LE(systemText.size() - message.size(), 2u); // only the CR LF is gone
}

TEST(Errors, ChecksPassSuccessThrough)
{
    EXPECT_NO_THROW(checkHresult(S_OK));
    EXPECT_NO_THROW(checkHresult(S_FALSE));
    int value = 7;
    EXPECT_EQ(checkWin32(&value), &value);
    EXPECT_EQ(checkWin32(ATOM{3}), ATOM{3});
}

TEST(Errors, OutOfMemoryIsNotAnHresultError)
{
    EXPECT_THROW(checkHresult(E_OUTOFMEMORY), std::bad_alloc);
    EXPECT_THROW(raiseHresult(E_OUTOFMEMORY), std::bad_alloc);
    try {
        checkHresult(E_FAIL);
        FAIL() << "E_FAIL raised nothing";
    } catch (const hresult_error& error) {
        EXPECT_EQ(error.code(), E_FAIL);
    }
}

TEST(Errors, ApplicationDefinedCodeHasNoText)
{
    const HRESULT applicationDefined = static_cast<HRESULT>(0xE0040201); // customer bit set
    EXPECT_EQ(errorMessage(hresult_error(applicationDefined)), L"");
    // An error nobody caught still names its code where the runtime prints what().
    EXPECT_STREQ(hresult_error(applicationDefined).what(), "hresult_error 0xE0040201");
}

// A record like the one a failing Windows Runtime call leaves on its thread.
class FakeRestrictedErrorInfo final : public ComObject<IRestrictedErrorInfo> {
public:
    FakeRestrictedErrorInfo(HRESULT details, HRESULT reported, const wchar_t* description,
                            const wchar_t* restricted)
        : details_(details), reported_(reported), description_(description), restricted_(restricted)
    {
    }

    HRESULT STDMETHODCALLTYPE GetErrorDetails(BSTR* description, HRESULT* error, BSTR* restricted,
                                              BSTR* capabilitySid) override
    {
        if (FAILED(details_)) {
            return details_;
        }
        *description = SysAllocString(description_);
        *error = reported_;
        *restricted = SysAllocString(restricted_);
        *capabilitySid = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetReference(BSTR* reference) override
    {
        *reference = nullptr;
        return S_OK;
    }

private:
    HRESULT details_;
    HRESULT reported_;
    const wchar_t* description_;
    const wchar_t* restricted_;
};

TEST(Errors, RestrictedInformationForTheSameHresultWins)
{
    const std::wstring systemText = errorMessage(hresult_error(E_ACCESSDENIED, nullptr));
    struct Case {
        HRESULT details;
        HRESULT reported;
        const wchar_t* description;
        const wchar_t* restricted;
        std::wstring expected;
    };
    const Case cases[] = {
        {S_OK, E_ACCESSDENIED, L"Plain", L"Capture is blocked by policy.\r\n", L"Capture is blocked by policy."},
        {S_OK, E_ACCESSDENIED, L"Plain description \t\r\n", L"", L"Plain description"},
        {S_OK, E_FAIL, L"Plain", L"Another call's failure", systemText},
        {E_UNEXPECTED, E_ACCESSDENIED, L"Plain", L"Unreadable", systemText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << std::hex << c.reported << " " << c.details);
        const Microsoft::WRL::ComPtr<IRestrictedErrorInfo> info =
            makeObject<FakeRestrictedErrorInfo>(c.details, c.reported, c.description, c.restricted);
        EXPECT_EQ(errorMessage(hresult_error(E_ACCESSDENIED, info)), c.expected);
    }
}

} // namespace
} // namespace orvalin
