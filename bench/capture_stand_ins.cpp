// What the capture and composition stand-ins cost: per captured frame of an 800 x 600
// window of another process, and per composed present of an 800 x 600 swap chain.

#include "capture/geometry.h"
#include "capture/overlay.h"
#include "devhost/canvas.h"
#include "devhost/capture_source.h"
#include "devhost/devhost.h"
#include "devhost/frame_pool.h"
#include "devhost/vertical_blank.h"
#include "capture/device.h"
#include "tests/support/helper_window.h"

#include <dcomp.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace orvalin {
namespace {

constexpr int runs = 200;
constexpr int width = 800;
constexpr int height = 600;

double milliseconds(int64_t counter)
{
    return static_cast<double>(devhost::counterTo100ns(counter)) / 10000.0;
}

// The median time of one call, in milliseconds.
double median(const std::function<void()>& call)
{
    std::vector<double> times;
    for (int run = 0; run < runs; ++run) {
        const int64_t start = devhost::counterNow();
        call();
        times.push_back(milliseconds(devhost::counterNow() - start));
    }
    std::ranges::nth_element(times, times.begin() + runs / 2);
    return times[runs / 2];
}

ComPtr<devhost::FramePool> createPool(const Device& device)
{
    ComPtr<IInspectable> wrapped;
    checkHresult(devhost::createDirect3D11DeviceFromDXGIDevice(device.dxgiDevice.Get(), &wrapped));
    ComPtr<winrt::IDirect3DDevice> direct3DDevice;
    checkHresult(wrapped.As(&direct3DDevice));
    ComPtr<winrt::IDirect3D11CaptureFramePool> pool;
    checkHresult(devhost::FramePool::create(direct3DDevice.Get(), winrt::DirectXPixelFormat_B8G8R8A8UIntNormalized, 2,
                                            {width, height}, &pool));
    return devhost::implementationOf<devhost::FramePool>(pool.Get());
}

void benchmarkWindowCapture(const Device& device)
{
    const testing::HelperWindow helper({.rect = RECT{100, 100, 100 + width, 100 + height}});
    const auto source = devhost::windowSource(helper.window());
    devhost::Canvas canvas;
    devhost::Snapshot last;
    const ComPtr<devhost::FramePool> pool = createPool(device);

    const double read = median([&] { source->capture(canvas); });
    const double keep = median([&] { last.take(canvas); });
    volatile bool same = false; // keeps the comparison from being optimised away
    const double compare = median([&] { same = last.matches(canvas); });
    const double make = median([&] {
        pool->offer(canvas, true, devhost::counterNow());
        ComPtr<winrt::IDirect3D11CaptureFrame> frame;
        pool->TryGetNextFrame(&frame);
        frameTexture(frame.Get()); // the pixels reach the texture when it is first asked for
    });
    std::printf("window capture %dx%d (another process): read %.2f ms, compare %.2f ms, keep %.2f ms, "
                "make frame %.2f ms\n",
                width, height, read, compare, keep, make);
    std::printf("  per captured frame %.2f ms; per vertical blank without change %.2f ms (%.1f%% of a 60 Hz frame)\n",
                read + compare + keep + make, read + compare, (read + compare) * 6.0);
}

ComPtr<IDXGISwapChain1> createSwapChain(const Device& device, UINT w, UINT h)
{
    const DXGI_SWAP_CHAIN_DESC1 description = overlaySwapChainDescription(w, h);
    ComPtr<IDXGISwapChain1> swapChain;
    checkHresult(devhost::createSwapChainForComposition(device.dxgiFactory.Get(), device.device.Get(), &description,
                                                        nullptr, &swapChain));
    return swapChain;
}

// Fills the swap chain's buffer as the effect pass would: opaque, or transparent outside
// rounded corners of 8 pixels as a Windows 11 window's capture is.
void drawContent(const Device& device, IDXGISwapChain1* swapChain, bool roundedCorners)
{
    std::vector<uint32_t> pixels(static_cast<size_t>(width) * height, 0xFF204060u);
    if (roundedCorners) {
        constexpr int radius = 8;
        for (int y = 0; y < radius; ++y) {
            for (int x = 0; x < radius; ++x) {
                const double dx = radius - x - 0.5;
                const double dy = radius - y - 0.5;
                if (dx * dx + dy * dy > radius * radius) {
                    const size_t top = static_cast<size_t>(y) * width;
                    const size_t bottom = static_cast<size_t>(height - 1 - y) * width;
                    for (const size_t at : {top + x, top + width - 1 - x, bottom + x, bottom + width - 1 - x}) {
                        pixels[at] = 0;
                    }
                }
            }
        }
    }
    ComPtr<ID3D11Texture2D> buffer;
    checkHresult(swapChain->GetBuffer(0, IID_PPV_ARGS(&buffer)));
    device.context->UpdateSubresource(buffer.Get(), 0, nullptr, pixels.data(), width * 4, 0);
}

// The overlay's tree over a window's client area: the content alone in a window with no
// redirection surface (the backdrop only takes the drag margin).
void benchmarkComposedPresent(const Device& device)
{
    WNDCLASSW description{};
    description.lpfnWndProc = DefWindowProcW;
    description.hInstance = GetModuleHandleW(nullptr);
    description.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    description.lpszClassName = L"OrvalinBenchOverlay";
    RegisterClassW(&description);
    const testing::HelperWindow helper({.rect = RECT{100, 100, 100 + width, 100 + height}});
    const HWND window = CreateWindowExW(WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT
                                            | WS_EX_NOREDIRECTIONBITMAP | WS_EX_TOPMOST,
                                        description.lpszClassName, L"", WS_POPUP | WS_VISIBLE, 100, 100, width,
                                        height, nullptr, nullptr, description.hInstance, nullptr);
    SetLayeredWindowAttributes(window, 0, 255, LWA_ALPHA);

    ComPtr<IDCompositionDevice> composition;
    checkHresult(devhost::dcompositionCreateDevice(device.dxgiDevice.Get(), __uuidof(IDCompositionDevice),
                                                   reinterpret_cast<void**>(composition.GetAddressOf())));
    ComPtr<IDCompositionTarget> target;
    ComPtr<IDCompositionVisual> content;
    checkHresult(composition->CreateTargetForHwnd(window, TRUE, &target));
    checkHresult(composition->CreateVisual(&content));
    checkHresult(target->SetRoot(content.Get()));
    const ComPtr<IDXGISwapChain1> swapChain = createSwapChain(device, width, height);
    checkHresult(content->SetContent(swapChain.Get()));
    checkHresult(composition->Commit());

    for (const bool rounded : {false, true}) {
        drawContent(device, swapChain.Get(), rounded);
        const double present = median([&] { swapChain->Present(0, 0); });
        std::printf("composed present %dx%d, %s: %.2f ms without the wait for the vertical blank (%.1f%% of a 60 Hz "
                    "frame)\n",
                    width, height, rounded ? "transparent outside rounded corners" : "opaque", present,
                    present * 6.0);
    }
    DestroyWindow(window);
}

} // namespace
} // namespace orvalin

int main()
{
    try {
        const orvalin::Device device = orvalin::createDevice();
        orvalin::benchmarkWindowCapture(device);
        orvalin::benchmarkComposedPresent(device);
        return 0;
    } catch (const orvalin::hresult_error& error) {
        std::printf("failed: HRESULT 0x%08lX\n", static_cast<unsigned long>(error.code()));
        return 1;
    }
}
