#include "effects/pixels.h"

namespace orvalin {

// Every pass reads its texel at the pixel's own position moved by the crop's origin in
// the source: no sampler, no filtering, no scaling. Values are the stored 8-bit UNORM
// ones, with no sRGB conversion.
const std::string_view pixelsSource = R"hlsl(
Texture2D<float4> sourceTexture : register(t0);

cbuffer Effects : register(b0)
{
    float3 tintRGB;
    float tintAmount;
    float brightness;
    uint invert;
    int2 sourceOrigin;
};

// One triangle that covers the whole viewport: (-1, 1), (3, 1), (-1, -3).
float4 vsMain(uint index : SV_VertexID) : SV_Position
{
    float2 corner = float2((index << 1) & 2, index & 2);
    return float4(corner * float2(2, -2) + float2(-1, 1), 0, 1);
}

// Captured pixels are premultiplied. Each pass works on the colour itself and writes it
// premultiplied again with the pixel's own coverage, so that what is transparent in the
// capture stays transparent on screen.
float4 universal(float4 position : SV_Position) : SV_Target
{
    float4 pixel = sourceTexture.Load(int3(int2(position.xy) + sourceOrigin, 0));
    float3 rgb = 0;
    if (pixel.a > 0)
        rgb = saturate(pixel.rgb / pixel.a);
    return float4((1.0 - rgb) * pixel.a, pixel.a);
}

// Inversion first, then tint, then dimming.
float4 combined(float4 position : SV_Position) : SV_Target
{
    float4 pixel = sourceTexture.Load(int3(int2(position.xy) + sourceOrigin, 0));
    float3 rgb = 0;
    if (pixel.a > 0)
        rgb = saturate(pixel.rgb / pixel.a);
    if (invert != 0)
        rgb = 1.0 - rgb;
    return float4(lerp(rgb, tintRGB, tintAmount) * brightness * pixel.a, pixel.a);
}
)hlsl";

} // namespace orvalin
