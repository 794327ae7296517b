// A test can make any stand-in entry fail, once or always, with a code of its choice.

#include "capture/winrt_capture.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "tests/devhost/capture_support.h"

#include <gtest/gtest.h>

#include <dwmapi.h>

#include <functional>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using devhost::EntryPoint;
using devhost::Repeat;

// The code a call failed with: its HRESULT, or for Win32 entries its last error; 0 on success.
using Call = std::function<uint32_t()>;

uint32_t lastErrorOf(BOOL succeeded)
{
    return succeeded ? 0 : GetLastError();
}

uint32_t resultOf(HRESULT hr)
{
    return SUCCEEDED(hr) ? 0 : static_cast<uint32_t>(hr);
}

class Faults : public ::testing::Test {
protected:
    void SetUp() override
    {
        window = CreateWindowExW(0, L"STATIC", L"", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override { DestroyWindow(window); }

    testing::StandInsInstalled standIns;
    HWND window = nullptr;
};

TEST_F(Faults, FailOnceOrAlwaysWithTheChosenCode)
{
    struct Case {
        const char* name;
        EntryPoint entry;
        uint32_t code;
        Call call;
    };
    const Case cases[] = {
        {"affinity", EntryPoint::SetWindowDisplayAffinity, ERROR_NOT_ENOUGH_MEMORY,
         [&] { return lastErrorOf(platform::table().setWindowDisplayAffinity(window, WDA_EXCLUDEFROMCAPTURE)); }},
        {"window attribute", EntryPoint::DwmGetWindowAttribute, static_cast<uint32_t>(E_ACCESSDENIED),
         [&] {
             RECT bounds{};
             return resultOf(platform::table().dwmGetWindowAttribute(window, DWMWA_EXTENDED_FRAME_BOUNDS, &bounds,
                                                                     sizeof(bounds)));
         }},
        {"activation", EntryPoint::RoGetActivationFactory, static_cast<uint32_t>(REGDB_E_CLASSNOTREG),
         [] {
             try {
                 winrt::activationFactory<winrt::IGraphicsCaptureSessionStatics>(winrt::graphicsCaptureSessionClass);
                 return 0u;
             } catch (const hresult_error& error) {
                 return static_cast<uint32_t>(error.code());
             }
         }},
        {"method", EntryPoint::IsSupported, static_cast<uint32_t>(E_UNEXPECTED),
         [] {
             boolean supported = false;
             return resultOf(
                 winrt::activationFactory<winrt::IGraphicsCaptureSessionStatics>(winrt::graphicsCaptureSessionClass)
                     ->IsSupported(&supported));
         }},
    };
    for (const Case& c : cases) {
        for (const Repeat repeat : {Repeat::Once, Repeat::Always}) {
            SCOPED_TRACE(::testing::Message() << c.name << (repeat == Repeat::Once ? " once" : " always"));
            devhost::injectFault(c.entry, c.code, repeat);
            EXPECT_EQ(c.call(), c.code);
            EXPECT_EQ(c.call(), repeat == Repeat::Once ? 0u : c.code);
            devhost::clearFaults();
            EXPECT_EQ(c.call(), 0u);
        }
    }
}

} // namespace
} // namespace orvalin
