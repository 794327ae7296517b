// The cost of one effect pass on a 1920 x 1080 frame against a plain copy of it, on the
// device a worker uses. Each operation is timed to its completion on the device; the
// medians and their ratios come from one run.

#include "base/errors.h"
#include "capture/device.h"
#include "effects/pipeline.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT width = 1920;
constexpr UINT height = 1080;
constexpr int warmUps = 5;
constexpr int samples = 60;

ComPtr<ID3D11Texture2D> createTexture(ID3D11Device& device, UINT bindFlags, const void* pixels)
{
    const D3D11_TEXTURE2D_DESC description{
        .Width = width,
        .Height = height,
        .MipLevels = 1,
        .ArraySize = 1,
        .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
        .SampleDesc = {1, 0},
        .Usage = D3D11_USAGE_DEFAULT,
        .BindFlags = bindFlags,
        .CPUAccessFlags = 0,
        .MiscFlags = 0,
    };
    const D3D11_SUBRESOURCE_DATA data{pixels, width * 4, 0};
    ComPtr<ID3D11Texture2D> texture;
    checkHresult(device.CreateTexture2D(&description, pixels ? &data : nullptr, texture.GetAddressOf()));
    return texture;
}

// Milliseconds from issuing the work until the device reports it done.
double medianMilliseconds(const Device& device, const std::function<void()>& work)
{
    const D3D11_QUERY_DESC queryDescription{D3D11_QUERY_EVENT, 0};
    ComPtr<ID3D11Query> done;
    checkHresult(device.device->CreateQuery(&queryDescription, done.GetAddressOf()));
    LARGE_INTEGER frequency;
    QueryPerformanceFrequency(&frequency);
    std::vector<double> times;
    for (int i = 0; i < warmUps + samples; ++i) {
        LARGE_INTEGER start;
        LARGE_INTEGER end;
        QueryPerformanceCounter(&start);
        work();
        device.context->End(done.Get());
        BOOL finished = FALSE;
        while (device.context->GetData(done.Get(), &finished, sizeof(finished), 0) != S_OK || !finished) {
            // Spin: the wait for the device is part of what is measured.
        }
        QueryPerformanceCounter(&end);
        if (i >= warmUps) {
            times.push_back(static_cast<double>(end.QuadPart - start.QuadPart) * 1000.0 / frequency.QuadPart);
        }
    }
    std::nth_element(times.begin(), times.begin() + times.size() / 2, times.end());
    return times[times.size() / 2];
}

void run()
{
    const Device device = createDevice();
    ID3D11Device& d3d = *device.device.Get();
    std::vector<uint32_t> pixels(width * height);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    const ComPtr<ID3D11Texture2D> source = createTexture(d3d, D3D11_BIND_SHADER_RESOURCE, pixels.data());
    const ComPtr<ID3D11Texture2D> target = createTexture(d3d, D3D11_BIND_RENDER_TARGET, nullptr);
    const ComPtr<ID3D11Texture2D> copy = createTexture(d3d, 0, nullptr);
    ComPtr<ID3D11ShaderResourceView> sourceView;
    checkHresult(d3d.CreateShaderResourceView(source.Get(), nullptr, sourceView.GetAddressOf()));
    ComPtr<ID3D11RenderTargetView> targetView;
    checkHresult(d3d.CreateRenderTargetView(target.Get(), nullptr, targetView.GetAddressOf()));

    EffectPipeline pipeline(&d3d, device.context.Get());
    const auto pass = [&] { pipeline.render(sourceView.Get(), targetView.Get(), width, height); };

    const double copyTime =
        medianMilliseconds(device, [&] { device.context->CopyResource(copy.Get(), source.Get()); });
    pipeline.setEffects(EffectSnapshot{true, false, false, 0, 0, defaultTintColor});
    const double universalTime = medianMilliseconds(device, pass);
    pipeline.setEffects(EffectSnapshot{true, true, true, 50, 40, defaultTintColor});
    const double combinedTime = medianMilliseconds(device, pass);

    std::printf("%ux%u, median of %d runs each, to completion on the device\n", width, height, samples);
    std::printf("CopyResource  %7.3f ms\n", copyTime);
    std::printf("universal     %7.3f ms  %5.2f x copy\n", universalTime, universalTime / copyTime);
    std::printf("combined      %7.3f ms  %5.2f x copy\n", combinedTime, combinedTime / copyTime);
}

} // namespace
} // namespace orvalin

int main()
{
    try {
        orvalin::run();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "bench_effect_passes: %s\n", error.what());
        return 1;
    }
    return 0;
}
