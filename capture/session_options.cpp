#include "capture/session_options.h"

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

using namespace winrt;

// 1 ms: any value under it keeps 24H2's floor of about 50 frames a second.
constexpr TimeSpan displayRateInterval{10'000};

template <typename Setting>
ComPtr<Setting> settingOf(IGraphicsCaptureSession* session)
{
    ComPtr<Setting> setting;
    session->QueryInterface(__uuidof(Setting), reinterpret_cast<void**>(setting.GetAddressOf()));
    return setting;
}

} // namespace

void askForSessionOptions(IGraphicsCaptureSession* session) noexcept
{
    if (const ComPtr<IGraphicsCaptureSession3> border = settingOf<IGraphicsCaptureSession3>(session)) {
        border->put_IsBorderRequired(false);
    }
    if (const ComPtr<IGraphicsCaptureSession5> interval = settingOf<IGraphicsCaptureSession5>(session)) {
        interval->put_MinUpdateInterval(displayRateInterval);
    }
}

} // namespace orvalin
