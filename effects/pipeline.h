#pragma once

// The effect passes of one worker: the shaders, their constant buffer, and the effects
// in force.

#include "model/effects.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace orvalin {

// The passes' constant buffer "Effects", byte for byte as uploaded.
struct EffectConstants {
    float tintRGB[3];        // 0..1 per channel of the tint colour
    float tintAmount;        // 0..1
    float brightness;        // 1 minus the dim level, 0.1..1
    uint32_t invert;         // 1 or 0
    int32_t sourceOrigin[2]; // the source texel drawn at the target's (0, 0)

    bool operator==(const EffectConstants&) const = default;
};
static_assert(sizeof(EffectConstants) == 32, "a constant buffer is a multiple of 16 bytes");
static_assert(offsetof(EffectConstants, tintRGB) == 0);
static_assert(offsetof(EffectConstants, tintAmount) == 12);
static_assert(offsetof(EffectConstants, brightness) == 16);
static_assert(offsetof(EffectConstants, invert) == 20);
static_assert(offsetof(EffectConstants, sourceOrigin) == 24);

// A pass's shaders from an HLSL text, compiled once per process, and its constant buffer
// made holding `constants`.
Microsoft::WRL::ComPtr<ID3D11VertexShader> createVertexShader(ID3D11Device& device, std::string_view source,
                                                              const char* entryPoint);
Microsoft::WRL::ComPtr<ID3D11PixelShader> createPixelShader(ID3D11Device& device, std::string_view source,
                                                            const char* entryPoint);
Microsoft::WRL::ComPtr<ID3D11Buffer> createConstantBuffer(ID3D11Device& device, const EffectConstants& constants);

// What one draw of a pass binds.
struct PassBindings {
    ID3D11VertexShader* vertexShader;
    ID3D11PixelShader* pixelShader;
    ID3D11Buffer* constants;
};

// Draws width by height texels of the source into the target with the pass, then unbinds
// both so that they are free for the next frame and present.
void drawPass(ID3D11DeviceContext& context, const PassBindings& pass, ID3D11ShaderResourceView* sourceView,
              ID3D11RenderTargetView* renderTarget, UINT width, UINT height);

// Builds its passes on the worker's device and borrows its immediate context: it takes
// no reference on either and must be destroyed before them.
class EffectPipeline {
public:
    // Builds every pass the draws use and their constant buffer, once for the device.
    EffectPipeline(ID3D11Device* device, ID3D11DeviceContext* context);
    EffectPipeline(const EffectPipeline&) = delete;
    EffectPipeline& operator=(const EffectPipeline&) = delete;

    // Clamps the snapshot and makes it current.
    void setEffects(const EffectSnapshot& snapshot);

    // Draws width by height texels of the source, from `sourceOrigin` on, texel for texel
    // into the target with the current effects, then unbinds both so that they are free
    // for the next frame and present. The source may be larger than what is drawn.
    void render(ID3D11ShaderResourceView* sourceView, POINT sourceOrigin, ID3D11RenderTargetView* renderTarget,
                UINT width, UINT height);

private:
    bool inversionOnly() const noexcept;
    // Uploads the constants unless the buffer holds them already.
    void upload(POINT sourceOrigin);

    ID3D11DeviceContext* context_;
    Microsoft::WRL::ComPtr<ID3D11VertexShader> vertexShader_;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> universalShader_; // inversion alone
    Microsoft::WRL::ComPtr<ID3D11PixelShader> combinedShader_;
    EffectSnapshot current_{false, false, false, 0, 0, defaultTintColor};
    EffectConstants uploaded_;
    Microsoft::WRL::ComPtr<ID3D11Buffer> constantBuffer_; // made holding uploaded_
};

} // namespace orvalin
