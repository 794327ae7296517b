// The working set over rounds that each open and close what a worker holds over a
// window of another process, on one device: a capture (one frame taken and its texture
// asked for), an overlay, or both together. Figures per round, no assertions.

#include "app/errors.h"
#include "capture/device.h"
#include "capture/options.h"
#include "capture/overlay.h"
#include "capture/session.h"
#include "desktop/state.h"
#include "devhost/devhost.h"
#include "tests/support/helper_window.h"

#include <psapi.h>

#include <cstdio>
#include <exception>
#include <optional>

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
        if (round % 10 == 0) {
            std::printf("  round %2d  %.1f MB (%+.1f)\n", round, workingSetMb(), workingSetMb() - before);
        }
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
    } catch (const std::exception& error) {
        std::fprintf(stderr, "capture rounds failed: %s\n", error.what());
        return 1;
    }
    return 0;
}
