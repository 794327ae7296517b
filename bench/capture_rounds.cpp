// The working set over rounds that each open and close what a worker holds over a
// window of another process, on one device: a capture (one frame taken and its texture
// asked for), an overlay, or both together; then over rounds of a whole worker, started
// until its overlay shows and stopped, over rounds of ten workers started and stopped
// together, and over resizes of the window of one running worker. Figures per round, no
// assertions.

#include "base/errors.h"
#include "capture/device.h"
#include "capture/options.h"
#include "capture/overlay.h"
#include "capture/session.h"
#include "capture/worker.h"
#include "desktop/state.h"
#include "devhost/devhost.h"
#include "tests/support/helper_window.h"
#include "tests/support/wait.h"

#include <psapi.h>

#include <cstdio>
#include <exception>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

constexpr int rounds = 30;
constexpr DWORD frameWaitMs = 5000;

double workingSetMb()
{
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof(counters);
    K32GetProcessMemoryInfo(GetCurrentProcess(), &counters, sizeof(counters));
    return static_cast<double>(counters.WorkingSetSize) / (1024.0 * 1024.0);
}

void takeFrame(const LiveCapture& capture)
{
    for (;;) {
        checkWin32(WaitForSingleObject(capture.wake->event.get(), frameWaitMs) == WAIT_OBJECT_0);
        Microsoft::WRL::ComPtr<winrt::IDirect3D11CaptureFrame> frame;
        checkHresult(capture.framePool->TryGetNextFrame(&frame));
        if (!frame) {
            continue;
        }
        Microsoft::WRL::ComPtr<winrt::IDirect3DSurface> surface;
        checkHresult(frame->get_Surface(&surface));
        Microsoft::WRL::ComPtr<winrt::IDirect3DDxgiInterfaceAccess> access;
        checkHresult(surface.As(&access));
        Microsoft::WRL::ComPtr<ID3D11Texture2D> texture;
        checkHresult(access->GetInterface(__uuidof(ID3D11Texture2D), reinterpret_cast<void**>(texture.GetAddressOf())));
        return;
    }
}

void printRound(int round, double before)
{
    if (round % 10 == 0) {
        std::printf("  round %2d  %.1f MB (%+.1f)\n", round, workingSetMb(), workingSetMb() - before);
    }
}

void benchmarkRounds(const char* name, const Device& device, const Options& options, bool capture, bool overlay)
{
    const double before = workingSetMb();
    std::printf("%s: working set before %.1f MB\n", name, before);
    for (int round = 1; round <= rounds; ++round) {
        {
            std::optional<LiveCapture> live;
            if (capture) {
                live.emplace(device, options);
                takeFrame(*live);
            }
            std::optional<Overlay> shown;
            if (overlay) {
                shown.emplace();
                shown->instance = GetModuleHandleW(nullptr);
                shown->create(device, false);
            }
        }
        printRound(round, before);
    }
}

// A worker of this process over target, on a thread of its own, until destroyed.
class RunningWorker {
public:
    explicit RunningWorker(const Target& target)
        : thread_([this, &target] {
            runCaptureWorker(target, stop_.get(), wake_.get(), display_.get(), effects_, nullptr);
        })
    {
    }
    RunningWorker(const RunningWorker&) = delete;
    RunningWorker& operator=(const RunningWorker&) = delete;
    ~RunningWorker()
    {
        SetEvent(stop_.get());
        thread_.join();
    }

private:
    UniqueHandle stop_{checkWin32(CreateEventW(nullptr, TRUE, FALSE, nullptr))};
    UniqueHandle wake_{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    UniqueHandle display_{checkWin32(CreateEventW(nullptr, FALSE, FALSE, nullptr))};
    EffectSettings effects_;
    std::thread thread_;
};

// This process's overlay shows over the window's client area.
bool overlayShownOver(HWND window)
{
    RECT client{};
    GetClientRect(window, &client);
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&client), 2);
    for (HWND overlay = FindWindowExW(nullptr, nullptr, overlayClassName, nullptr); overlay;
         overlay = FindWindowExW(nullptr, overlay, overlayClassName, nullptr)) {
        RECT shown{};
        if (IsWindowVisible(overlay) && GetWindowRect(overlay, &shown) && EqualRect(&shown, &client)) {
            return true;
        }
    }
    return false;
}

void benchmarkWorkerRounds(const Target& target)
{
    const double before = workingSetMb();
    std::printf("worker: working set before %.1f MB\n", before);
    for (int round = 1; round <= rounds; ++round) {
        const RunningWorker worker(target);
        checkWin32(testing::waitUntil([&] { return overlayShownOver(target.window); }, frameWaitMs));
        printRound(round, before);
    }
}

// As the overlay switch does: every worker starts and stops at once, so that their
// devices and pools are let go of while the capture threads are busy.
void benchmarkTenWorkerRounds()
{
    constexpr int count = 10;
    std::vector<std::unique_ptr<testing::HelperWindow>> helpers;
    std::vector<Target> targets(count);
    for (int i = 0; i < count; ++i) {
        const LONG x = 40 + (i % 5) * 360;
        const LONG y = 40 + (i / 5) * 400;
        helpers.push_back(std::make_unique<testing::HelperWindow>(
            testing::HelperWindowOptions{.rect = RECT{x, y, x + 300 + i * 7, y + 250 + i * 5}}));
        targets[i].window = helpers.back()->window();
    }
    const double before = workingSetMb();
    std::printf("ten workers together: working set before %.1f MB\n", before);
    for (int round = 1; round <= rounds; ++round) {
        std::vector<std::unique_ptr<RunningWorker>> workers;
        for (const Target& target : targets) {
            workers.push_back(std::make_unique<RunningWorker>(target));
        }
        for (const Target& target : targets) {
            checkWin32(testing::waitUntil([&] { return overlayShownOver(target.window); }, 4 * frameWaitMs));
        }
        workers.clear();
        printRound(round, before);
    }
}

void benchmarkResizeRounds(const Target& target, const testing::HelperWindow& helper)
{
    constexpr SIZE sizes[] = {{800, 600}, {640, 480}, {960, 700}, {500, 400}};
    const RunningWorker worker(target);
    checkWin32(testing::waitUntil([&] { return overlayShownOver(target.window); }, frameWaitMs));
    const double before = workingSetMb();
    std::printf("resize of a running worker's window: working set before %.1f MB\n", before);
    for (int round = 1; round <= rounds; ++round) {
        const SIZE size = sizes[round % std::size(sizes)];
        helper.resize(size.cx, size.cy);
        checkWin32(testing::waitUntil([&] { return overlayShownOver(target.window); }, frameWaitMs));
        printRound(round, before);
    }
}

} // namespace
} // namespace orvalin

int main()
{
    orvalin::devhost::install();
    try {
        orvalin::checkHresult(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
        const orvalin::testing::HelperWindow helper(
            orvalin::testing::HelperWindowOptions{.rect = RECT{40, 40, 840, 640}});
        orvalin::Target target;
        target.window = helper.window();
        target.processId = helper.processId();
        target.name = L"Helper";
        const orvalin::Options options = orvalin::optionsFor(target);
        const orvalin::Device device = orvalin::createDevice();
        orvalin::benchmarkRounds("capture", device, options, true, false);
        orvalin::benchmarkRounds("overlay", device, options, false, true);
        orvalin::benchmarkRounds("capture and overlay", device, options, true, true);
        orvalin::benchmarkWorkerRounds(target);
        orvalin::benchmarkTenWorkerRounds();
        orvalin::benchmarkResizeRounds(target, helper);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capture rounds failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
