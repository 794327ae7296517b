#include "effects/pipeline.h"

#include "tests/effects/gpu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;
using testing::DeviceRecord;
using testing::Gpu;
using testing::Pixel;
using testing::Surface;
using Kind = DeviceRecord::Kind;

constexpr COLORREF red = 0x005050FF;

// Opaque source pixels, as a captured window's are inside its frame.
constexpr Pixel black{0, 0, 0, 255};
constexpr Pixel white{255, 255, 255, 255};
constexpr Pixel grey{128, 128, 128, 255};
constexpr Pixel orange{200, 100, 0, 255};

// What the passes' constant buffer must hold.
struct Uploaded {
    COLORREF tintColor;
    float tintAmount;
    float brightness;
    uint32_t invert;
    POINT sourceOrigin{0, 0};
};

struct EffectCase {
    const char* name;
    EffectSnapshot snapshot;
    std::vector<std::pair<Pixel, Pixel>> pixels; // source, then the colour written
    std::optional<Uploaded> constants;           // none: inversion alone, drawn with universal
};

const EffectCase effectCases[] = {
    {"dimming 50 alone", {false, true, false, 50, 0, defaultTintColor},
     {{orange, {100, 50, 0, 255}}},
     Uploaded{defaultTintColor, 0.0f, 0.5f, 0}},
    {"dimming 95 is held at 90", {false, true, false, 95, 0, defaultTintColor},
     {{white, {26, 26, 26, 255}}},
     Uploaded{defaultTintColor, 0.0f, 0.1f, 0}},
    {"inversion alone", {true, false, false, 0, 0, defaultTintColor},
     {{orange, {55, 155, 255, 255}}, {grey, {127, 127, 127, 255}}, {black, {255, 255, 255, 255}},
      {white, {0, 0, 0, 255}}},
     std::nullopt},
    {"inversion and full red tint", {true, false, true, 0, 100, red},
     {{black, {255, 80, 80, 255}}, {white, {255, 80, 80, 255}}, {orange, {255, 80, 80, 255}}},
     Uploaded{red, 1.0f, 1.0f, 1}},
    {"inversion, full red tint and dimming 50", {true, true, true, 50, 100, red},
     {{black, {128, 40, 40, 255}}, {orange, {128, 40, 40, 255}}},
     Uploaded{red, 1.0f, 0.5f, 1}},
    {"inversion and dimming 50", {true, true, false, 50, 0, defaultTintColor},
     {{white, {0, 0, 0, 255}}, {black, {128, 128, 128, 255}}},
     Uploaded{defaultTintColor, 0.0f, 0.5f, 1}},
    {"tint above 100 is held at 100, its top byte cleared", {false, false, true, 0, 130, 0x7F000000 | red},
     {{orange, {255, 80, 80, 255}}},
     Uploaded{red, 1.0f, 1.0f, 0}},
    {"tint on at amount 0 counts as off and takes the default colour", {false, true, true, 50, 0, red},
     {{orange, {100, 50, 0, 255}}},
     Uploaded{defaultTintColor, 0.0f, 0.5f, 0}},
    {"tint on at amount 0 with inversion is inversion alone", {true, false, true, 0, 0, red},
     {{orange, {55, 155, 255, 255}}},
     std::nullopt},
};

// Channels may differ by one: the passes compute in floating point.
void expectPixel(const Pixel& actual, const Pixel& expected)
{
    EXPECT_LE(std::abs(actual.r - expected.r), 1) << "red " << actual.r << ", expected " << expected.r;
    EXPECT_LE(std::abs(actual.g - expected.g), 1) << "green " << actual.g << ", expected " << expected.g;
    EXPECT_LE(std::abs(actual.b - expected.b), 1) << "blue " << actual.b << ", expected " << expected.b;
    EXPECT_EQ(actual.a, expected.a);
}

void expectConstants(const std::vector<uint8_t>& bytes, const Uploaded& expected)
{
    ASSERT_EQ(bytes.size(), sizeof(EffectConstants));
    EffectConstants constants;
    std::memcpy(&constants, bytes.data(), sizeof(constants));
    EXPECT_FLOAT_EQ(constants.tintRGB[0], GetRValue(expected.tintColor) / 255.0f);
    EXPECT_FLOAT_EQ(constants.tintRGB[1], GetGValue(expected.tintColor) / 255.0f);
    EXPECT_FLOAT_EQ(constants.tintRGB[2], GetBValue(expected.tintColor) / 255.0f);
    EXPECT_FLOAT_EQ(constants.tintAmount, expected.tintAmount);
    EXPECT_FLOAT_EQ(constants.brightness, expected.brightness);
    EXPECT_EQ(constants.invert, expected.invert);
    EXPECT_EQ(constants.sourceOrigin[0], expected.sourceOrigin.x);
    EXPECT_EQ(constants.sourceOrigin[1], expected.sourceOrigin.y);
}

Surface draw(Gpu& gpu, EffectPipeline& pipeline, const Surface& source)
{
    const ComPtr<ID3D11ShaderResourceView> view = gpu.source(source);
    const testing::RenderTarget target = gpu.target(source.width, source.height);
    pipeline.render(view.Get(), POINT{0, 0}, target.view.Get(), source.width, source.height);
    return gpu.read(target.texture.Get());
}

IUnknown* drawnPixelShader(Gpu& gpu)
{
    ComPtr<ID3D11PixelShader> shader;
    gpu.context->PSGetShader(shader.GetAddressOf(), nullptr, nullptr);
    return shader.Get();
}

ComPtr<ID3D11Buffer> boundConstants(Gpu& gpu)
{
    ComPtr<ID3D11Buffer> buffer;
    gpu.context->PSGetConstantBuffers(0, 1, buffer.GetAddressOf());
    return buffer;
}

TEST(EffectPipeline, AppliesEachEffect)
{
    for (const EffectCase& c : effectCases) {
        SCOPED_TRACE(c.name);
        Gpu gpu;
        EffectPipeline pipeline(gpu.device.Get(), gpu.context.Get());
        pipeline.setEffects(c.snapshot);
        Surface source{static_cast<UINT>(c.pixels.size()), 1, {}};
        for (const auto& [from, to] : c.pixels) {
            source.pixels.push_back(from);
        }

        const Surface drawn = draw(gpu, pipeline, source);
        for (size_t i = 0; i < c.pixels.size(); ++i) {
            SCOPED_TRACE(i);
            expectPixel(drawn.pixels[i], c.pixels[i].second);
        }

        const std::vector<IUnknown*> pixelShaders = gpu.record->made(Kind::PixelShader);
        const std::vector<IUnknown*> buffers = gpu.record->made(Kind::Buffer);
        const ComPtr<ID3D11Buffer> bound = boundConstants(gpu);
        ASSERT_EQ(pixelShaders.size(), 2u); // universal, then combined
        ASSERT_EQ(buffers.size(), 1u);
        ASSERT_EQ(bound.Get(), buffers[0]);
        if (!c.constants) {
            EXPECT_EQ(drawnPixelShader(gpu), pixelShaders[0]);
            continue;
        }
        EXPECT_EQ(drawnPixelShader(gpu), pixelShaders[1]);
        expectConstants(gpu.read(bound.Get()), *c.constants);
    }
}

// A worker switches effects without building anything: every pass is made with the
// pipeline, and each switch only uploads the constants.
TEST(EffectPipeline, BuildsEveryPassItDrawsOnceAtTheStart)
{
    constexpr EffectSnapshot inversion{true, false, false, 0, 0, defaultTintColor};
    constexpr EffectSnapshot dimming{false, true, false, 50, 0, defaultTintColor};
    constexpr EffectSnapshot tint{false, false, true, 0, 40, red};
    Gpu gpu;
    const auto kinds = [&] {
        std::vector<Kind> kinds;
        for (const DeviceRecord::Creation& creation : gpu.record->creations) {
            kinds.push_back(creation.kind);
        }
        return kinds;
    };
    const std::vector built{Kind::VertexShader, Kind::PixelShader, Kind::PixelShader, Kind::Buffer};
    {
        EffectPipeline pipeline(gpu.device.Get(), gpu.context.Get());
        ASSERT_EQ(kinds(), built);
        const D3D11_BUFFER_DESC& description = gpu.record->bufferDescriptions.at(0);
        EXPECT_EQ(description.ByteWidth, 32u);
        EXPECT_EQ(description.Usage, D3D11_USAGE_DEFAULT);
        EXPECT_EQ(description.BindFlags, static_cast<UINT>(D3D11_BIND_CONSTANT_BUFFER));
        EXPECT_EQ(description.CPUAccessFlags, 0u);
        EXPECT_EQ(description.MiscFlags, 0u);
        EXPECT_EQ(description.StructureByteStride, 0u);
        auto* buffer = static_cast<ID3D11Buffer*>(gpu.record->made(Kind::Buffer)[0]);

        pipeline.setEffects(dimming);
        draw(gpu, pipeline, Surface{1, 1, {orange}});
        EXPECT_EQ(drawnPixelShader(gpu), gpu.record->made(Kind::PixelShader)[1]);
        expectConstants(gpu.read(buffer), Uploaded{defaultTintColor, 0.0f, 0.5f, 0});

        pipeline.setEffects(inversion);
        draw(gpu, pipeline, Surface{1, 1, {orange}});
        EXPECT_EQ(drawnPixelShader(gpu), gpu.record->made(Kind::PixelShader)[0]);

        pipeline.setEffects(tint);
        draw(gpu, pipeline, Surface{1, 1, {orange}});
        expectConstants(gpu.read(buffer), Uploaded{red, 0.4f, 1.0f, 0});
        EXPECT_EQ(kinds(), built);
    }
    gpu.context->ClearState(); // the context holds what it last bound
    EXPECT_EQ(gpu.record->heldElsewhere(), 0);
}

// Output pixel (x, y) is source texel (x, y) moved by the crop's origin: no filtering,
// no flip, no other offset. A captured frame is drawn through its crop, and a crop at
// another place in the next frame moves with it.
TEST(EffectPipeline, DrawsTheCropTexelForTexelAndUnbindsItsViews)
{
    constexpr UINT width = 7;
    constexpr UINT height = 5;
    Surface source{width, height, {}};
    for (UINT y = 0; y < height; ++y) {
        for (UINT x = 0; x < width; ++x) {
            source.pixels.push_back(Pixel{static_cast<int>(x * 36), static_cast<int>(y * 60), 100, 255});
        }
    }
    struct Pass {
        const char* name;
        EffectSnapshot snapshot;
        Pixel (*expected)(const Pixel&);
    };
    const Pass passes[] = {
        {"universal", {true, false, false, 0, 0, defaultTintColor},
         [](const Pixel& p) { return Pixel{255 - p.r, 255 - p.g, 255 - p.b, 255}; }},
        {"combined", {false, true, false, 50, 0, defaultTintColor},
         [](const Pixel& p) { return Pixel{p.r / 2, p.g / 2, p.b / 2, 255}; }},
    };
    const RECT crops[] = {{2, 1, 6, 4}, {0, 0, 7, 5}, {3, 2, 7, 5}};
    for (const Pass& pass : passes) {
        SCOPED_TRACE(pass.name);
        Gpu gpu;
        EffectPipeline pipeline(gpu.device.Get(), gpu.context.Get());
        pipeline.setEffects(pass.snapshot);
        const ComPtr<ID3D11ShaderResourceView> view = gpu.source(source);
        for (const RECT& crop : crops) {
            SCOPED_TRACE(::testing::Message() << "crop from " << crop.left << "," << crop.top);
            const UINT cropWidth = crop.right - crop.left;
            const UINT cropHeight = crop.bottom - crop.top;
            const testing::RenderTarget target = gpu.target(cropWidth, cropHeight);
            pipeline.render(view.Get(), POINT{crop.left, crop.top}, target.view.Get(), cropWidth, cropHeight);
            const Surface drawn = gpu.read(target.texture.Get());
            for (UINT y = 0; y < cropHeight; ++y) {
                for (UINT x = 0; x < cropWidth; ++x) {
                    SCOPED_TRACE(::testing::Message() << "x " << x << ", y " << y);
                    const Pixel& from = source.pixels[(y + crop.top) * width + x + crop.left];
                    expectPixel(drawn.pixels[y * cropWidth + x], pass.expected(from));
                }
            }

            ComPtr<ID3D11ShaderResourceView> sourceView;
            gpu.context->PSGetShaderResources(0, 1, sourceView.GetAddressOf());
            ComPtr<ID3D11RenderTargetView> targetView;
            gpu.context->OMGetRenderTargets(1, targetView.GetAddressOf(), nullptr);
            EXPECT_EQ(sourceView, nullptr);
            EXPECT_EQ(targetView, nullptr);
        }
    }
}

// Captured pixels are premultiplied: outside a window's rounded corners they are
// transparent black, and a window with per-pixel alpha gives partly covered ones. Each
// effect acts on the colour itself and keeps the pixel's coverage.
TEST(EffectPipeline, KeepsTheCoverageOfEverySourcePixel)
{
    constexpr Pixel transparent{0, 0, 0, 0};
    constexpr Pixel halfOrange{100, 50, 0, 128}; // orange at half coverage, premultiplied
    const struct {
        const char* name;
        EffectSnapshot snapshot;
        Pixel half;   // what halfOrange becomes
        Pixel opaque; // what orange becomes
    } cases[] = {
        {"inversion alone", {true, false, false, 0, 0, defaultTintColor}, {28, 78, 128, 128}, {55, 155, 255, 255}},
        {"dimming 50", {false, true, false, 50, 0, defaultTintColor}, {50, 25, 0, 128}, {100, 50, 0, 255}},
        {"red tint 40", {false, false, true, 0, 40, red}, {111, 46, 16, 128}, {222, 92, 32, 255}},
        {"inversion and dimming 50", {true, true, false, 50, 0, defaultTintColor}, {14, 39, 64, 128},
         {28, 78, 128, 255}},
        {"inversion, full red tint and dimming 50", {true, true, true, 50, 100, red}, {64, 20, 20, 128},
         {128, 40, 40, 255}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Gpu gpu;
        EffectPipeline pipeline(gpu.device.Get(), gpu.context.Get());
        pipeline.setEffects(c.snapshot);
        const Surface drawn = draw(gpu, pipeline, Surface{3, 1, {transparent, halfOrange, orange}});
        {
            SCOPED_TRACE("alpha 0");
            expectPixel(drawn.pixels[0], transparent);
        }
        {
            SCOPED_TRACE("alpha 0.5");
            expectPixel(drawn.pixels[1], c.half);
        }
        {
            SCOPED_TRACE("alpha 1");
            expectPixel(drawn.pixels[2], c.opaque);
        }
    }
}

} // namespace
} // namespace orvalin
