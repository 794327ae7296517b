// What switching the overlay on costs with 1 and 8 window targets of another process:
// each worker's start by stage (device, shaders, overlay, hooks, capture session), the
// main thread's reconcile pass that starts them, and the main window's paints while they
// start (the real window procedure and drawing, painting as fast as it can).

#include "base/errors.h"
#include "capture/device.h"
#include "capture/options.h"
#include "capture/overlay.h"
#include "capture/session.h"
#include "capture/target_hooks.h"
#include "desktop/control.h"
#include "desktop/main_window.h"
#include "devhost/devhost.h"
#include "effects/compile.h"
#include "effects/pipeline.h"
#include "effects/pixels.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

using Clock = std::chrono::steady_clock;

constexpr std::array<const char*, 5> stageNames{"device", "shaders", "overlay", "hooks", "session"};
constexpr std::array<int, 2> targetCounts{1, 8};

double millisecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Stage times of every worker of one round, and how many have finished starting.
struct StartRecord {
    std::mutex mutex;
    std::vector<std::array<double, stageNames.size()>> stages;
    std::vector<double> totals;
    std::atomic<int> started{0};
    std::atomic<int> failed{0};
};

StartRecord* record = nullptr;

// The overlay belongs to this thread: its messages are served until the stop.
void serveUntil(HANDLE stopEvent)
{
    while (MsgWaitForMultipleObjects(1, &stopEvent, FALSE, INFINITE, QS_ALLINPUT) != WAIT_OBJECT_0) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
}

// The worker's start in its own order, each stage timed; then it waits to be stopped.
void timedWorker(const Target& target, HANDLE stopEvent, HANDLE, HANDLE, EffectSettings& sharedEffects, HWND)
{
    std::array<double, stageNames.size()> stages{};
    const auto begin = Clock::now();
    try {
        checkHresult(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        const Options options = optionsFor(target);
        auto start = Clock::now();
        const Device device = createDevice();
        stages[0] = millisecondsSince(start);
        start = Clock::now();
        EffectPipeline pipeline(device.device.Get(), device.context.Get());
        pipeline.setEffects(takeEffectSnapshot(sharedEffects));
        stages[1] = millisecondsSince(start);
        start = Clock::now();
        Overlay overlay;
        overlay.instance = GetModuleHandleW(nullptr);
        overlay.create(device, false);
        stages[2] = millisecondsSince(start);
        start = Clock::now();
        HookState hooks;
        hooks.target = options.window;
        installTargetHooks(hooks);
        stages[3] = millisecondsSince(start);
        start = Clock::now();
        {
            const LiveCapture capture(device, options);
            stages[4] = millisecondsSince(start);
            {
                const std::lock_guard lock(record->mutex);
                record->stages.push_back(stages);
                record->totals.push_back(millisecondsSince(begin));
            }
            ++record->started;
            serveUntil(stopEvent);
        }
        removeTargetHooks(hooks);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "worker failed: %s\n", error.what());
        ++record->failed;
    }
    CoUninitialize();
}

void registerMainWindowClass()
{
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.style = CS_DBLCLKS;
    windowClass.lpfnWndProc = mainWindowProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.lpszClassName = mainWindowClassName;
    checkWin32(RegisterClassExW(&windowClass));
}

struct Spread {
    double mean = 0;
    double max = 0;
};

Spread spreadOf(const std::vector<double>& values)
{
    Spread spread;
    for (const double value : values) {
        spread.mean += value / static_cast<double>(values.size());
        spread.max = std::max(spread.max, value);
    }
    return spread;
}

void printRound(int count, double reconcileMs, const std::vector<double>& paints, double startMs)
{
    std::printf("%d target%s: all started after %.0f ms; reconcile pass %.1f ms\n", count, count == 1 ? "" : "s",
                startMs, reconcileMs);
    for (size_t stage = 0; stage < stageNames.size(); ++stage) {
        std::vector<double> values;
        for (const auto& stages : record->stages) {
            values.push_back(stages[stage]);
        }
        const Spread spread = spreadOf(values);
        std::printf("  %-8s mean %7.1f ms  max %7.1f ms\n", stageNames[stage], spread.mean, spread.max);
    }
    const Spread total = spreadOf(record->totals);
    std::printf("  %-8s mean %7.1f ms  max %7.1f ms\n", "worker", total.mean, total.max);
    const Spread paint = spreadOf(paints);
    std::printf("  main window: %zu paints meanwhile, mean %.1f ms, longest %.1f ms\n", paints.size(), paint.mean,
                paint.max);
}

// One round: the overlay switch goes on with `count` targets, and off again.
void benchmarkRound(DesktopState& state, int count)
{
    std::vector<std::unique_ptr<testing::HelperWindow>> helpers;
    for (int i = 0; i < count; ++i) {
        const int x = 40 + (i % 4) * 440;
        const int y = 40 + (i / 4) * 420;
        helpers.push_back(std::make_unique<testing::HelperWindow>(
            testing::HelperWindowOptions{.rect = RECT{x, y, x + 400, y + 380}}));
        auto target = std::make_unique<Target>();
        target->window = helpers.back()->window();
        target->processId = helpers.back()->processId();
        target->name = L"Helper";
        state.targets.push_back(std::move(target));
    }
    StartRecord round;
    record = &round;
    const auto begin = Clock::now();
    state.overlayOn = true;
    reconcileTargets(state);
    const double reconcileMs = millisecondsSince(begin);
    std::vector<double> paints;
    while (round.started + round.failed < count) {
        const auto paintStart = Clock::now();
        InvalidateRect(state.mainWindow, nullptr, FALSE);
        UpdateWindow(state.mainWindow);
        paints.push_back(millisecondsSince(paintStart));
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            DispatchMessageW(&message);
        }
    }
    const double startMs = millisecondsSince(begin);
    printRound(count, reconcileMs, paints, startMs);
    state.overlayOn = false;
    reconcileTargets(state);
    testing::waitUntil([&] {
        reconcileTargets(state);
        return std::ranges::none_of(state.targets, [](const auto& target) { return target->worker.joinable(); });
    });
    for (const auto& target : state.targets) {
        target->removed = true;
    }
    reconcileTargets(state);
    record = nullptr;
}

// The main window's paints while `count` threads each do only `work`: Wine's own share.
void benchmarkWineAlone(HWND window, const char* name, int count, void (*work)())
{
    std::atomic<int> done{0};
    std::vector<std::thread> threads;
    const auto begin = Clock::now();
    for (int i = 0; i < count; ++i) {
        threads.emplace_back([&] {
            work();
            ++done;
        });
    }
    std::vector<double> paints;
    while (done < count) {
        const auto paintStart = Clock::now();
        InvalidateRect(window, nullptr, FALSE);
        UpdateWindow(window);
        paints.push_back(millisecondsSince(paintStart));
    }
    const double allMs = millisecondsSince(begin);
    for (std::thread& thread : threads) {
        thread.join();
    }
    const Spread paint = spreadOf(paints);
    std::printf("Wine alone, %d threads, %s: done after %.0f ms; %zu paints, mean %.1f ms, longest %.1f ms\n", count,
                name, allMs, paints.size(), paint.mean, paint.max);
}

void createDeviceOnly()
{
    Microsoft::WRL::ComPtr<ID3D11Device> device;
    checkHresult(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                   nullptr, 0, D3D11_SDK_VERSION, &device, nullptr, nullptr));
}

void compileOnly()
{
    for (const char* entry : {"universal", "combined"}) {
        compileShader(pixelsSource, entry, "ps_5_0");
    }
}

void benchmarkWorkerStart()
{
    registerMainWindowClass();
    DesktopState state(GetModuleHandleW(nullptr), timedWorker);
    state.overlayOn = false;
    const HWND window = checkWin32(CreateWindowExW(0, mainWindowClassName, mainWindowTitle, WS_OVERLAPPEDWINDOW,
                                                   1200, 500, 716, 469, nullptr, nullptr,
                                                   GetModuleHandleW(nullptr), &state));
    ShowWindow(window, SW_SHOWNORMAL);
    UpdateWindow(window);
    for (const int count : targetCounts) {
        benchmarkRound(state, count);
    }
    for (const int count : targetCounts) {
        benchmarkWineAlone(window, "D3D11CreateDevice", count, createDeviceOnly);
        benchmarkWineAlone(window, "D3DCompile x2", count, compileOnly);
    }
    DestroyWindow(window);
}

} // namespace
} // namespace orvalin

int main()
{
    orvalin::devhost::install();
    try {
        orvalin::benchmarkWorkerStart();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "worker start failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
