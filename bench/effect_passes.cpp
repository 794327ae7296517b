// The cost of the effect on a 1920 x 1080 client area against a plain copy of its crop,
// on the device a worker uses. The captured frame is larger than the crop, as a window's
// frame with its borders and title bar is. Each effect is timed as the loop draws it, in
// one pass through the crop straight from the frame, and as a copy of the crop into a
// texture of its own followed by a pass over that copy. Each operation is timed to its
// completion on the device; the medians and their ratios come from one run.
//
// A copy is a transfer, a pass runs a shader on every pixel: on a software rasteriser
// the two differ far more than on a GPU, where both are bound by memory. So each effect
// is also set against a plain pass, which draws the same crop the same way with a
// shader that returns the texel as it is: what the effect adds to the least a draw
// costs here.

#include "base/errors.h"
#include "capture/device.h"
#include "effects/pipeline.h"
#include "effects/pixels.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

constexpr UINT width = 1920;
constexpr UINT height = 1080;
constexpr RECT crop{8, 31, 8 + width, 31 + height}; // in the frame
constexpr UINT frameWidth = width + 16;
constexpr UINT frameHeight = height + 39;
constexpr int warmUps = 5;
constexpr int samples = 60;

ComPtr<ID3D11Texture2D> createTexture(ID3D11Device& device, UINT textureWidth, UINT textureHeight, UINT bindFlags,
                                      const void* pixels)
{
    const D3D11_TEXTURE2D_DESC description{
        .Width = textureWidth,
        .Height = textureHeight,
        .MipLevels = 1,
        .ArraySize = 1,
        .Format = DXGI_FORMAT_B8G8R8A8_UNORM,
        .SampleDesc = {1, 0},
        .Usage = D3D11_USAGE_DEFAULT,
        .BindFlags = bindFlags,
        .CPUAccessFlags = 0,
        .MiscFlags = 0,
    };
    const D3D11_SUBRESOURCE_DATA data{pixels, textureWidth * 4, 0};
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

// The texel as it is, read as the effects read it.
constexpr const char* plainEntryPoint = R"hlsl(
float4 plain(float4 position : SV_Position) : SV_Target
{
    return sourceTexture.Load(int3(int2(position.xy) + sourceOrigin, 0));
}
)hlsl";

const std::string& plainSource()
{
    static const std::string source = std::string(pixelsSource) + plainEntryPoint;
    return source;
}

// One draw of the crop with the plain shader, as the pipeline draws its passes.
class PlainPass {
public:
    PlainPass(ID3D11Device& device, ID3D11DeviceContext& context)
        : context_(context),
          vertexShader_(createVertexShader(device, plainSource(), "vsMain")),
          pixelShader_(createPixelShader(device, plainSource(), "plain")),
          constants_(createConstantBuffer(device, {.tintRGB = {0, 0, 0}, .tintAmount = 0, .brightness = 1,
                                                   .invert = 0, .sourceOrigin = {crop.left, crop.top}}))
    {
    }

    void draw(ID3D11ShaderResourceView* source, ID3D11RenderTargetView* target)
    {
        drawPass(context_, {vertexShader_.Get(), pixelShader_.Get(), constants_.Get()}, source, target, width, height);
    }

private:
    ID3D11DeviceContext& context_;
    ComPtr<ID3D11VertexShader> vertexShader_;
    ComPtr<ID3D11PixelShader> pixelShader_;
    ComPtr<ID3D11Buffer> constants_;
};

ComPtr<ID3D11ShaderResourceView> viewOf(ID3D11Device& device, ID3D11Texture2D* texture)
{
    ComPtr<ID3D11ShaderResourceView> view;
    checkHresult(device.CreateShaderResourceView(texture, nullptr, view.GetAddressOf()));
    return view;
}

void run()
{
    const Device device = createDevice();
    ID3D11Device& d3d = *device.device.Get();
    std::vector<uint32_t> pixels(frameWidth * frameHeight);
    for (size_t i = 0; i < pixels.size(); ++i) {
        pixels[i] = 0xFF000000u | static_cast<uint32_t>(i * 2654435761u >> 8);
    }
    const ComPtr<ID3D11Texture2D> frame =
        createTexture(d3d, frameWidth, frameHeight, D3D11_BIND_SHADER_RESOURCE, pixels.data());
    const ComPtr<ID3D11Texture2D> copy = createTexture(d3d, width, height, D3D11_BIND_SHADER_RESOURCE, nullptr);
    const ComPtr<ID3D11Texture2D> target = createTexture(d3d, width, height, D3D11_BIND_RENDER_TARGET, nullptr);
    const ComPtr<ID3D11ShaderResourceView> frameView = viewOf(d3d, frame.Get());
    const ComPtr<ID3D11ShaderResourceView> copyView = viewOf(d3d, copy.Get());
    ComPtr<ID3D11RenderTargetView> targetView;
    checkHresult(d3d.CreateRenderTargetView(target.Get(), nullptr, targetView.GetAddressOf()));

    EffectPipeline pipeline(&d3d, device.context.Get());
    const D3D11_BOX box{static_cast<UINT>(crop.left),  static_cast<UINT>(crop.top),    0,
                        static_cast<UINT>(crop.right), static_cast<UINT>(crop.bottom), 1};
    const auto copyCrop = [&] { device.context->CopySubresourceRegion(copy.Get(), 0, 0, 0, 0, frame.Get(), 0, &box); };
    const auto throughCrop = [&] {
        pipeline.render(frameView.Get(), POINT{crop.left, crop.top}, targetView.Get(), width, height);
    };
    const auto copyThenPass = [&] {
        copyCrop();
        pipeline.render(copyView.Get(), POINT{0, 0}, targetView.Get(), width, height);
    };

    PlainPass plain(d3d, *device.context.Get());

    const double copyTime = medianMilliseconds(device, copyCrop);
    const double plainTime = medianMilliseconds(device, [&] { plain.draw(frameView.Get(), targetView.Get()); });
    std::printf("%ux%u crop of a %ux%u frame, median of %d runs each, to completion on the device\n", width, height,
                frameWidth, frameHeight, samples);
    std::printf("copy of the crop             %7.3f ms\n", copyTime);
    std::printf("plain pass through the crop  %7.3f ms %5.2f x copy\n", plainTime, plainTime / copyTime);
    const struct {
        const char* name;
        EffectSnapshot effects;
    } passes[] = {
        {"inversion alone (universal)", {true, false, false, 0, 0, defaultTintColor}},
        {"dim alone (combined)", {false, true, false, 50, 0, defaultTintColor}},
        {"all three (combined)", {true, true, true, 50, 40, defaultTintColor}},
    };
    for (const auto& pass : passes) {
        pipeline.setEffects(pass.effects);
        const double one = medianMilliseconds(device, throughCrop);
        const double two = medianMilliseconds(device, copyThenPass);
        std::printf("%-28s one pass through the crop %7.3f ms %5.2f x copy, %5.2f x the plain pass; copy, then pass "
                    "%7.3f ms %5.2f x copy\n",
                    pass.name, one, one / copyTime, one / plainTime, two, two / copyTime);
    }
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
