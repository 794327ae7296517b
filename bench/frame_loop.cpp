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
// Then ten 320x240 targets split over five processes of two targets each, all measured
// over the same seconds, beside the same ten in one process: Wine's Direct3D serves one
// process's devices one at a time.
//
// The product's own time per presented frame is the workers' time outside their calls
// into the host (graphics, capture, window system), by the performance counter on the
// worker threads (capture/host_calls.h): that code never waits, so this is its processor
// time. The time in the host's calls includes their waits (the present's vertical blank,
// Wine's Direct3D lock); the rest of the worker threads' processor time is the host's,
// and so is that of the stand-ins' threads and Wine's own.
//
// Then one 320x240 target as above, with the least frame interval the loop asks for and
// with that setting refused, so at the stand-in's default: 24H2's floor of one frame
// every 20 ms at most. Then a live resize and a one-motion move of one dimmed window
// (target_changes.cpp).
// Arguments: --changes runs only those two, --trace adds what their loop wrote, --floor
// runs only the floor's two runs, --split only the split and its one-process twin.
// "--part N PARENT FILE" is one process of a split: the targets N*2 and N*2+1.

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
#include "tests/support/process.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <stdexcept>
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
    double ownMs = 0;  // per frame submitted
    double hostMs = 0; // per frame submitted, in host calls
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
    const size_t worker = summary.find("Worker time per frame submitted: ");
    figures.complete = figures.complete && worker != std::string::npos
        && std::sscanf(summary.c_str() + worker, "Worker time per frame submitted: own %lf ms, in host calls %lf ms",
                       &figures.ownMs, &figures.hostMs) == 2;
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

// What a run's targets got, summed over its targets.
struct RunTotals {
    int rated = 0;
    double rates = 0;       // frames per second
    double meanSum = 0;     // capture to present, intervals
    double maxOfAll = 0;    // intervals
    double presented = 0;   // frames while the processor time was counted
    double ownMs = 0;       // the product's own time over all frames submitted
    double hostMs = 0;      // the workers' time in host calls over all frames submitted
    unsigned submitted = 0;
    std::vector<double> ownPerTarget; // ms per frame submitted

    void add(double rate, const Figures& figures, double measuredSeconds)
    {
        ++rated;
        rates += rate;
        meanSum += figures.meanMs / intervalMs;
        maxOfAll = std::max(maxOfAll, figures.maxMs / intervalMs);
        presented += rate * measuredSeconds;
        ownMs += figures.ownMs * figures.submitted;
        hostMs += figures.hostMs * figures.submitted;
        submitted += figures.submitted;
        ownPerTarget.push_back(figures.ownMs);
    }

    void add(const RunTotals& part)
    {
        rated += part.rated;
        rates += part.rates;
        meanSum += part.meanSum;
        maxOfAll = std::max(maxOfAll, part.maxOfAll);
        ownMs += part.ownMs;
        hostMs += part.hostMs;
        submitted += part.submitted;
        ownPerTarget.insert(ownPerTarget.end(), part.ownPerTarget.begin(), part.ownPerTarget.end());
    }

    // A worker that the system did not schedule while in its own code adds that time to
    // it: the median over the targets leaves such a worker out.
    double medianOwnMs() const
    {
        std::vector<double> sorted = ownPerTarget;
        std::ranges::sort(sorted);
        return sorted[sorted.size() / 2];
    }
};

void printTotals(const char* what, const RunTotals& totals)
{
    if (totals.rated == 0 || totals.submitted == 0) {
        std::printf("  %s: no target presented a frame\n", what);
        return;
    }
    std::printf("  %s: %d targets, %.1f frames/s per target, capture to present mean %.2f, max %.2f intervals; "
                "per presented frame the product's own code %.3f ms (median over the targets %.3f ms), the time in "
                "its calls into the host %.3f ms\n",
                what, totals.rated, totals.rates / totals.rated, totals.meanSum / totals.rated, totals.maxOfAll,
                totals.ownMs / totals.submitted, totals.medianOwnMs(), totals.hostMs / totals.submitted);
}

// One process of a split run: its part of the places, and the parent's named gate.
struct SplitPart {
    int part;
    DWORD parent;
};

constexpr int splitProcesses = 5;
constexpr int splitTargets = 10;
constexpr SIZE splitWindow{320, 240};

std::wstring gateName(const wchar_t* what, DWORD parent)
{
    return std::wstring(L"OrvalinBenchSplit") + what + std::to_wstring(parent);
}

// Tells the parent this part's loops run, then waits until every part's do.
void passGate(const SplitPart& split)
{
    const UniqueHandle ready{checkWin32(OpenSemaphoreW(SEMAPHORE_MODIFY_STATE, FALSE,
                                                       gateName(L"Ready", split.parent).c_str()))};
    const UniqueHandle go{checkWin32(OpenEventW(SYNCHRONIZE, FALSE, gateName(L"Go", split.parent).c_str()))};
    checkWin32(ReleaseSemaphore(ready.get(), 1, nullptr));
    if (WaitForSingleObject(go.get(), 120'000) != WAIT_OBJECT_0) {
        throw std::runtime_error("the split's other processes never got ready");
    }
}

// Prints the run's figures; gives its totals.
RunTotals benchmark(const Run& setup, const char* note = "", const SplitPart* split = nullptr)
{
    std::vector<RECT> places = windowPlaces(split ? splitTargets : setup.targets, setup.window);
    if (split) {
        places = {places.begin() + split->part * setup.targets, places.begin() + (split->part + 1) * setup.targets};
    }
    std::printf("== %d target(s) of %ldx%ld, repainted every vertical blank%s\n", setup.targets, setup.window.cx,
                setup.window.cy, note);
    std::vector<std::unique_ptr<TargetRun>> targets;
    for (const RECT& place : places) {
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
    if (split) {
        passGate(*split);
    }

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
    RunTotals totals;
    const double measuredSeconds = std::chrono::duration<double>(measured).count();
    for (size_t i = 0; i < targets.size(); ++i) {
        const TargetRun& run = *targets[i];
        const Figures figures = figuresOf(run.summary);
        if (run.error || !figures.complete) {
            std::printf("  target %zu: no summary\n%s", i, run.summary.c_str());
            continue;
        }
        const double rate = figures.submitted / std::chrono::duration<double>(run.stopped - effectsOn).count();
        totals.add(rate, figures, measuredSeconds);
        std::printf("  target %zu: %.1f frames/s, capture to present mean %.2f, max %.2f intervals, "
                    "own %.3f ms, host calls %.3f ms per frame (%u submitted)\n",
                    i, rate, figures.meanMs / intervalMs, figures.maxMs / intervalMs, figures.ownMs, figures.hostMs,
                    figures.submitted);
    }
    const auto perFrame = [&](int64_t used) { return totals.presented > 0 ? used / 10000.0 / totals.presented : 0.0; };
    std::printf("  process CPU per presented frame: %.2f ms (worker threads %.2f ms, stand-in threads %.2f ms, "
                "other %.2f ms)\n",
                perFrame(processUsed), perFrame(workersUsed), perFrame(standInsUsed),
                perFrame(processUsed - workersUsed - standInsUsed));
    printTotals("all targets", totals);
    return totals;
}

// The part's per-target lines, read back by the parent.
RunTotals totalsOf(const std::string& text)
{
    RunTotals totals;
    for (size_t at = text.find("  target "); at != std::string::npos; at = text.find("  target ", at + 1)) {
        unsigned index = 0;
        double rate = 0;
        Figures figures;
        if (std::sscanf(text.c_str() + at,
                        "  target %u: %lf frames/s, capture to present mean %lf, max %lf intervals, own %lf ms, "
                        "host calls %lf ms per frame (%u submitted)",
                        &index, &rate, &figures.meanMs, &figures.maxMs, &figures.ownMs, &figures.hostMs,
                        &figures.submitted) == 7) {
            figures.meanMs *= intervalMs;
            figures.maxMs *= intervalMs;
            totals.add(rate, figures, std::chrono::duration<double>(measured).count());
        }
    }
    return totals;
}

std::string fileText(const std::wstring& path)
{
    std::string text;
    if (FILE* file = _wfopen(path.c_str(), L"rb")) {
        char buffer[4096];
        for (size_t read; (read = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
            text.append(buffer, read);
        }
        std::fclose(file);
    }
    return text;
}

// Ten targets over five processes, their effects switched on together, beside the same
// ten in this one.
void splitRun()
{
    const DWORD self = GetCurrentProcessId();
    const UniqueHandle ready{checkWin32(
        CreateSemaphoreW(nullptr, 0, splitProcesses, gateName(L"Ready", self).c_str()))};
    const UniqueHandle go{checkWin32(CreateEventW(nullptr, TRUE, FALSE, gateName(L"Go", self).c_str()))};
    wchar_t folder[MAX_PATH];
    checkWin32(GetTempPathW(MAX_PATH, folder));
    std::vector<std::wstring> files;
    std::vector<testing::ChildProcess> parts;
    for (int part = 0; part < splitProcesses; ++part) {
        files.push_back(std::wstring(folder) + L"orvalin-bench-split-" + std::to_wstring(self) + L"-"
                        + std::to_wstring(part) + L".txt");
        testing::LaunchOptions launch;
        launch.arguments =
            L"--part " + std::to_wstring(part) + L" " + std::to_wstring(self) + L" \"" + files.back() + L"\"";
        parts.emplace_back(testing::siblingPath(L"bench_frame_loop.exe"), launch);
    }
    std::printf("== %d targets of %ldx%ld split over %d processes, repainted every vertical blank\n", splitTargets,
                splitWindow.cx, splitWindow.cy, splitProcesses);
    int readyParts = 0;
    for (; readyParts < splitProcesses; ++readyParts) {
        if (WaitForSingleObject(ready.get(), 120'000) != WAIT_OBJECT_0) {
            break;
        }
    }
    SetEvent(go.get());
    RunTotals all;
    for (int part = 0; part < splitProcesses; ++part) {
        const std::optional<DWORD> exit = parts[part].waitForExit();
        const std::string text = fileText(files[part]);
        DeleteFileW(files[part].c_str());
        std::printf("  -- process %d (exit %ld)\n%s", part, exit ? static_cast<long>(*exit) : -1L, text.c_str());
        all.add(totalsOf(text));
    }
    if (readyParts < splitProcesses) {
        std::printf("  only %d of %d processes got ready\n", readyParts, splitProcesses);
    }
    printTotals("split over five processes", all);
    const RunTotals one = benchmark(Run{splitTargets, splitWindow}, ", in one process");
    if (one.rated > 0 && all.rated > 0) {
        std::printf("== frames/s per target, ten 320x240 targets: %.1f over five processes, %.1f in one\n",
                    all.rates / all.rated, one.rates / one.rated);
    }
}

// One process of a split: its figures go to the file the parent reads.
int splitPart(int part, DWORD parent, const char* file)
{
    if (!std::freopen(file, "w", stdout)) {
        return 1;
    }
    const SplitPart split{part, parent};
    benchmark(Run{splitTargets / splitProcesses, splitWindow}, ", one process of a split", &split);
    std::fflush(stdout);
    return 0;
}

double rateOf(const RunTotals& totals)
{
    return totals.rated > 0 ? totals.rates / totals.rated : 0.0;
}

void frameRateFloor()
{
    constexpr Run one{1, {320, 240}};
    const double asked = rateOf(benchmark(one, ", the loop's 1 ms least interval"));
    devhost::injectFault(devhost::EntryPoint::SetMinUpdateInterval, static_cast<uint32_t>(E_ACCESSDENIED),
                         devhost::Repeat::Always);
    const double floor = rateOf(benchmark(one, ", its interval setting refused (the stand-in's default)"));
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
        if (argc == 5 && std::string_view(argv[1]) == "--part") {
            return orvalin::splitPart(std::atoi(argv[2]), static_cast<DWORD>(std::strtoul(argv[3], nullptr, 10)),
                                      argv[4]);
        }
        if (given("--split")) {
            orvalin::splitRun();
            return 0;
        }
        if (given("--floor")) {
            orvalin::frameRateFloor();
            return 0;
        }
        if (!given("--changes")) {
            for (const orvalin::Run& run : orvalin::runs) {
                orvalin::benchmark(run);
            }
            orvalin::splitRun();
            orvalin::frameRateFloor();
        }
        orvalin::runTargetChanges(given("--trace"));
    } catch (const std::exception& error) {
        std::fprintf(stderr, "frame loop failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
