// The frame loop end to end on the dev host: 1, 4 and 10 windows of other processes,
// each repainted at every vertical blank, captured, dimmed and presented in its overlay
// by a worker of its own. Per target: frames per second and the loop's own
// capture-to-present figures in vertical-blank intervals; per presented frame: the
// processor time of the workers' threads and of the stand-ins' own threads.
//
// The effects stay off until every loop runs and for a second after: the loops start,
// take and copy frames, but present nothing, so that their start is left out of every
// figure. Under Wine the workers' devices are made one at a time, so ten loops take
// seconds to start.
//
// Then one 320x240 target as above, with the least frame interval the loop asks for and
// with that setting refused, so at the stand-in's default: 24H2's floor of one frame
// every 20 ms at most. Then a live resize and a one-motion move of one dimmed window
// (target_changes.cpp).
// Arguments: --changes runs only those two, --trace adds what their loop wrote, --floor
// runs only the floor's two runs.

#include "base/diagnostics.h"
#include "base/errors.h"
#include "base/handle.h"
#include "bench/target_changes.h"
#include "capture/worker.h"
#include "devhost/capture_clock.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/vertical_blank.h"
#include "tests/support/helper_window.h"
#include "tests/support/output.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

constexpr auto warmUp = std::chrono::seconds(1);
constexpr auto startBound = std::chrono::seconds(60);
constexpr auto measured = std::chrono::seconds(5);
constexpr double intervalMs = 1000.0 / devhost::refreshRate;

constexpr EffectValues dimmed{.invert = false, .dimming = true, .tint = false, .dimLevel = 50, .tintAmount = 0,
                              .tintColor = defaultTintColor};
constexpr EffectValues allOff{.invert = false, .dimming = false, .tint = false, .dimLevel = 50, .tintAmount = 0,
                              .tintColor = defaultTintColor};

struct Run {
    int targets;
    SIZE window;
};
constexpr Run runs[] = {{1, {320, 240}}, {4, {320, 240}}, {10, {320, 240}},
                        {1, {800, 600}}, {4, {800, 600}}, {10, {800, 600}}};

// The two monitors of the test display, filled left to right and top to bottom; once
// full, the next windows start again a little lower and to the right.
std::vector<RECT> windowPlaces(int count, SIZE size)
{
    const RECT monitors[] = {{0, 0, 1920, 1080}, {1920, 0, 3200, 1024}};
    std::vector<RECT> slots;
    for (const RECT& monitor : monitors) {
        for (LONG y = monitor.top; y + size.cy <= monitor.bottom; y += size.cy) {
            for (LONG x = monitor.left; x + size.cx <= monitor.right; x += size.cx) {
                slots.push_back({x, y, x + size.cx, y + size.cy});
            }
        }
    }
    std::vector<RECT> places;
    for (int i = 0; i < count; ++i) {
        RECT place = slots[i % slots.size()];
        const LONG shift = static_cast<LONG>(i / slots.size()) * 40;
        OffsetRect(&place, shift, shift);
        places.push_back(place);
    }
    return places;
}

int64_t units(FILETIME time)
{
    return static_cast<int64_t>(static_cast<uint64_t>(time.dwHighDateTime) << 32 | time.dwLowDateTime);
}

int64_t threadTime(HANDLE thread)
{
    FILETIME created{}, exited{}, kernel{}, user{};
    GetThreadTimes(thread, &created, &exited, &kernel, &user);
    return units(kernel) + units(user);
}

int64_t processTime()
{
    FILETIME created{}, exited{}, kernel{}, user{};
    GetProcessTimes(GetCurrentProcess(), &created, &exited, &kernel, &user);
    return units(kernel) + units(user);
}

// One target: its window, its worker, and the thread that repaints it.
struct TargetRun {
    explicit TargetRun(const RECT& place) : helper({.rect = place}) { target.window = helper.window(); }

    testing::HelperWindow helper;
    Target target;
    UniqueHandle stopEvent{checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    UniqueHandle wakeEvent{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    UniqueHandle displayEvent{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    UniqueHandle workerThread;
    std::atomic<bool> started{false};
    std::atomic<bool> ended{false};
    std::exception_ptr error;
    std::thread worker;
    std::thread painter;
    std::chrono::steady_clock::time_point stopped;
    std::string summary; // what its loop wrote at its end
};

// Half an interval after every blank, so that each blank's capture finds a new pattern.
void repaintEveryBlank(const testing::HelperWindow& helper, const std::atomic<bool>& running)
{
    LARGE_INTEGER frequency{};
    QueryPerformanceFrequency(&frequency);
    const int64_t half = frequency.QuadPart / devhost::refreshRate / 2;
    for (uint32_t seed = 1; running.load(); ++seed) {
        const int64_t paintAt = devhost::waitForVerticalBlank() + half;
        while (devhost::counterNow() < paintAt) {
            Sleep(1);
        }
        helper.repaint(seed);
    }
}

void setEffects(EffectSettings& settings, const std::vector<std::unique_ptr<TargetRun>>& targets,
                const EffectValues& values)
{
    {
        const std::lock_guard lock(settings.mutex);
        settings.values = values;
    }
    for (const auto& run : targets) {
        SetEvent(run->wakeEvent.get());
    }
}

// The loop's own figures, read from its summary.
struct Figures {
    unsigned submitted = 0;
    double meanMs = 0;
    double maxMs = 0;
    bool complete = false;
};

Figures figuresOf(const std::string& summary)
{
    Figures figures;
    const size_t frames = summary.find("Frames submitted: ");
    const size_t lag = summary.find("Nonnegative capture timestamp to Present return: ");
    unsigned timed = 0;
    figures.complete = frames != std::string::npos && lag != std::string::npos
        && std::sscanf(summary.c_str() + frames, "Frames submitted: %u", &figures.submitted) == 1
        && std::sscanf(summary.c_str() + lag, "Nonnegative capture timestamp to Present return: mean %lf ms, max %lf ms (%u",
                       &figures.meanMs, &figures.maxMs, &timed) == 3;
    return figures;
}

size_t occurrences(const std::string& text, const char* line)
{
    size_t count = 0;
    for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) {
        ++count;
    }
    return count;
}

// Until every loop has written its start line, or has ended, within a generous bound;
// gives the seconds it took.
double waitForLoops(const testing::CapturedStream& output, const std::vector<std::unique_ptr<TargetRun>>& targets)
{
    const auto start = std::chrono::steady_clock::now();
    for (;;) {
        std::fflush(stdout);
        const size_t ended = static_cast<size_t>(
            std::ranges::count_if(targets, [](const auto& run) { return run->ended.load(); }));
        if (occurrences(output.text(), "Capture active.") + ended >= targets.size()
            || std::chrono::steady_clock::now() - start > startBound) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Prints the run's figures; gives the targets' mean frames per second presented.
double benchmark(const Run& setup, const char* note = "")
{
    std::printf("== %d target(s) of %ldx%ld, repainted every vertical blank%s\n", setup.targets, setup.window.cx,
                setup.window.cy, note);
    std::vector<std::unique_ptr<TargetRun>> targets;
    for (const RECT& place : windowPlaces(setup.targets, setup.window)) {
        targets.push_back(std::make_unique<TargetRun>(place));
    }
    EffectSettings settings;
    settings.values = allOff;
    std::atomic<bool> painting{true};
    testing::CapturedStream output(stdout);
    for (const auto& run : targets) {
        TargetRun& r = *run;
        r.worker = std::thread([&r, &settings] {
            HANDLE self = nullptr;
            DuplicateHandle(GetCurrentProcess(), GetCurrentThread(), GetCurrentProcess(), &self, 0, FALSE,
                            DUPLICATE_SAME_ACCESS);
            r.workerThread.reset(self);
            r.started = true;
            try {
                runCaptureWorker(r.target, r.stopEvent.get(), r.wakeEvent.get(), r.displayEvent.get(), settings, nullptr);
            } catch (...) {
                r.error = std::current_exception();
            }
            r.ended = true;
        });
        r.painter = std::thread([&r, &painting] { repaintEveryBlank(r.helper, painting); });
    }
    const double startSeconds = waitForLoops(output, targets);
    std::this_thread::sleep_for(warmUp);

    const auto workersTime = [&] {
        int64_t sum = 0;
        for (const auto& run : targets) {
            sum += run->started ? threadTime(run->workerThread.get()) : 0;
        }
        return sum;
    };
    setEffects(settings, targets, dimmed);
    const auto effectsOn = std::chrono::steady_clock::now();
    const int64_t processStart = processTime();
    const int64_t workersStart = workersTime();
    const int64_t standInsStart = devhost::clockThreadsProcessorTime();
    std::this_thread::sleep_for(measured);
    const int64_t processUsed = processTime() - processStart;
    const int64_t workersUsed = workersTime() - workersStart;
    const int64_t standInsUsed = devhost::clockThreadsProcessorTime() - standInsStart;

    // One at a time, so that each summary is read apart from the others.
    for (const auto& run : targets) {
        const size_t before = output.text().size();
        run->stopped = std::chrono::steady_clock::now();
        SetEvent(run->stopEvent.get());
        run->worker.join();
        run->summary = output.text().substr(before);
    }
    painting = false;
    for (const auto& run : targets) {
        run->painter.join();
    }
    output.stop();
    std::printf("  every loop running %.2f s after the workers started\n", startSeconds);

    // The frames presented while the processor time was counted, at each target's rate.
    double presented = 0;
    double rates = 0;
    int rated = 0;
    for (size_t i = 0; i < targets.size(); ++i) {
        const TargetRun& run = *targets[i];
        const Figures figures = figuresOf(run.summary);
        if (run.error || !figures.complete) {
            std::printf("  target %zu: no summary\n%s", i, run.summary.c_str());
            continue;
        }
        const double rate = figures.submitted / std::chrono::duration<double>(run.stopped - effectsOn).count();
        presented += rate * std::chrono::duration<double>(measured).count();
        rates += rate;
        ++rated;
        std::printf("  target %zu: %.1f frames/s, capture to present mean %.2f, max %.2f intervals\n", i, rate,
                    figures.meanMs / intervalMs, figures.maxMs / intervalMs);
    }
    const auto perFrame = [&](int64_t used) { return presented > 0 ? used / 10000.0 / presented : 0.0; };
    std::printf("  process CPU per presented frame: %.2f ms (worker threads %.2f ms, stand-in threads %.2f ms, "
                "other %.2f ms)\n",
                perFrame(processUsed), perFrame(workersUsed), perFrame(standInsUsed),
                perFrame(processUsed - workersUsed - standInsUsed));
    return rated > 0 ? rates / rated : 0.0;
}

void frameRateFloor()
{
    constexpr Run one{1, {320, 240}};
    const double asked = benchmark(one, ", the loop's 1 ms least interval");
    devhost::injectFault(devhost::EntryPoint::SetMinUpdateInterval, static_cast<uint32_t>(E_ACCESSDENIED),
                         devhost::Repeat::Always);
    const double floor = benchmark(one, ", its interval setting refused (the stand-in's default)");
    devhost::clearFaults();
    std::printf("== frames/s presented, one 320x240 target: %.1f with the loop's setting, %.1f with the stand-in's "
                "default\n",
                asked, floor);
}

} // namespace
} // namespace orvalin

int main(int argc, char** argv)
{
    orvalin::devhost::install();
    orvalin::diagnosticsEnabled = true; // the loops collect and print their metrics
    const auto given = [&](std::string_view argument) {
        return std::find(argv + 1, argv + argc, argument) != argv + argc;
    };
    try {
        if (given("--floor")) {
            orvalin::frameRateFloor();
            return 0;
        }
        if (!given("--changes")) {
            for (const orvalin::Run& run : orvalin::runs) {
                orvalin::benchmark(run);
            }
            orvalin::frameRateFloor();
        }
        orvalin::runTargetChanges(given("--trace"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame loop failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
