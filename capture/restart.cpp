#include "capture/restart.h"

#include "base/errors.h"
#include "capture/device_loss.h"

#include <algorithm>
#include <cwchar>
#include <optional>

namespace orvalin {
namespace {

constexpr DWORD firstDelayMs = 100;
constexpr DWORD longestDelayMs = 5000;

// None when the capture returned; the HRESULT when it lost its device.
std::optional<HRESULT> runUntilDeviceLoss(const std::function<void()>& capture)
{
    try {
        capture();
        return std::nullopt;
    } catch (const hresult_error& error) {
        // A lost device is started again; every other error ends the worker as before.
        if (!isDeviceLoss(error.code())) {
            throw;
        }
        return error.code();
    }
}

bool stoppedWithin(HANDLE stopEvent, DWORD milliseconds)
{
    const DWORD result = WaitForSingleObject(stopEvent, milliseconds);
    if (result == WAIT_FAILED) {
        raiseLastError();
    }
    return result == WAIT_OBJECT_0;
}

} // namespace

CaptureRestart::CaptureRestart(std::atomic<bool>& restarting, HANDLE stopEvent) noexcept
    : restarting_(restarting), stopEvent_(stopEvent)
{
}

CaptureRestart::~CaptureRestart()
{
    restarting_ = false;
}

void CaptureRestart::run(const std::function<void()>& capture)
{
    for (;;) {
        const std::optional<HRESULT> lost = runUntilDeviceLoss(capture);
        if (!lost) {
            return;
        }
        deviceLost(*lost);
        if (stoppedWithin(stopEvent_, delayMs_)) {
            return;
        }
    }
}

void CaptureRestart::restored() noexcept
{
    if (restarting_.load(std::memory_order_relaxed)) {
        restarting_ = false;
    }
}

void CaptureRestart::deviceLost(HRESULT code)
{
    // Lost again before the last restart showed the target: the device may not be back yet.
    if (restarting_.exchange(true)) {
        delayMs_ = std::min(delayMs_ * 2, longestDelayMs);
        ++attempt_;
    } else {
        delayMs_ = firstDelayMs;
        attempt_ = 1;
    }
    std::wprintf(L"Graphics device lost (0x%08lX): attempt %u to start again in %lu ms\n",
                 static_cast<unsigned long>(code), attempt_, delayMs_);
}

} // namespace orvalin
