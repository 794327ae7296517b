// The frame loop end to end on the dev host: an 800 x 600 window of another process,
// repainted as fast as it answers, captured, dimmed and presented in its overlay for a
// few seconds. The figures are the loop's own end-of-capture summary.

#include "app/diagnostics.h"
#include "app/errors.h"
#include "app/handle.h"
#include "capture/worker.h"
#include "devhost/devhost.h"
#include "tests/support/helper_window.h"

#include <chrono>
#include <cstdio>
#include <exception>
#include <thread>

namespace orvalin {
namespace {

constexpr auto runTime = std::chrono::seconds(5);

void benchmarkFrameLoop()
{
    const testing::HelperWindow helper({.rect = RECT{200, 100, 1000, 700}});
    Target target;
    target.window = helper.window();
    EffectSettings effects;
    const UniqueHandle stopEvent{checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    const UniqueHandle wakeEvent{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    std::exception_ptr error;
    std::thread worker([&] {
        try {
            runCaptureWorker(target, stopEvent.get(), wakeEvent.get(), effects, nullptr);
        } catch (...) {
            error = std::current_exception();
        }
    });
    const auto end = std::chrono::steady_clock::now() + runTime;
    for (uint32_t seed = 1; std::chrono::steady_clock::now() < end; ++seed) {
        helper.repaint(seed);
    }
    SetEvent(stopEvent.get());
    worker.join();
    if (error) {
        std::rethrow_exception(error);
    }
}

} // namespace
} // namespace orvalin

int main()
{
    orvalin::devhost::install();
    orvalin::diagnosticsEnabled = true; // the loop collects and prints its metrics
    try {
        orvalin::benchmarkFrameLoop();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame loop failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
