#pragma once

// A worker whose graphics device is lost starts its capture again by itself: device,
// pipeline, overlay and session are built anew after a delay, which doubles from 100 ms
// to 5 s while each new capture loses its device before it has shown its target, until
// one shows it or the worker is stopped.

#include <windows.h>

#include <atomic>
#include <functional>

namespace orvalin {

class CaptureRestart {
public:
    // `restarting` is the target's flag that its row reads.
    CaptureRestart(std::atomic<bool>& restarting, HANDLE stopEvent) noexcept;
    // An ended worker is not starting again.
    ~CaptureRestart();
    CaptureRestart(const CaptureRestart&) = delete;
    CaptureRestart& operator=(const CaptureRestart&) = delete;

    // Runs the capture until it returns or raises anything but a lost device; after a lost
    // device, runs it again once the delay has passed, unless the stop event came first.
    void run(const std::function<void()>& capture);

    // The capture shows its target as it should, or has nothing to show: a restart is over.
    void restored() noexcept;

private:
    void deviceLost(HRESULT code);

    std::atomic<bool>& restarting_;
    HANDLE stopEvent_;
    DWORD delayMs_ = 0;
    unsigned attempt_ = 0;
};

} // namespace orvalin
