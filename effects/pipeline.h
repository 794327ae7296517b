#pragma once

// The effect passes of one worker: the shaders, the constant buffer of the combined
// pass, and the effects in force.

#include "model/effects.h"

#include <d3d11.h>
#include <wrl/client.h>

#include <cstddef>
#include <cstdint>

namespace orvalin {

// The combined pass's constant buffer "Effects", byte for byte as uploaded.
struct EffectConstants {
    float tintRGB[3];   // 0..1 per channel of the tint colour
    float tintAmount;   // 0..1
    float brightness;   // 1 minus the dim level, 0.1..1
    uint32_t invert;    // 1 or 0
    uint32_t padding[2];
};
static_assert(sizeof(EffectConstants) == 32, "a constant buffer is a multiple of 16 bytes");
static_assert(offsetof(EffectConstants, tintRGB) == 0);
static_assert(offsetof(EffectConstants, tintAmount) == 12);
static_assert(offsetof(EffectConstants, brightness) == 16);
static_assert(offsetof(EffectConstants, invert) == 20);
static_assert(offsetof(EffectConstants, padding) == 24);

// Borrows the worker's device and immediate context: it takes no reference on them
// and must be destroyed before them.
class EffectPipeline {
public:
    EffectPipeline(ID3D11Device* device, ID3D11DeviceContext* context);
    EffectPipeline(const EffectPipeline&) = delete;
    EffectPipeline& operator=(const EffectPipeline&) = delete;

    // Clamps the snapshot and makes it current; the combined pass and its constant
    // buffer are built the first time effects other than inversion alone arrive.
    void setEffects(const EffectSnapshot& snapshot);

    // Draws the source texel for texel into the target with the current effects, then
    // unbinds both so that they are free for the next copy and present.
    void render(ID3D11ShaderResourceView* sourceView, ID3D11RenderTargetView* renderTarget,
                UINT width, UINT height);

private:
    bool inversionOnly() const noexcept;

    ID3D11Device* device_;
    ID3D11DeviceContext* context_;
    Microsoft::WRL::ComPtr<ID3D11VertexShader> vertexShader_;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> selectiveShader_; // built, but no draw selects it
    Microsoft::WRL::ComPtr<ID3D11PixelShader> universalShader_;
    Microsoft::WRL::ComPtr<ID3D11PixelShader> combinedShader_;
    Microsoft::WRL::ComPtr<ID3D11Buffer> constantBuffer_;
    EffectSnapshot current_{false, false, false, 0, 0, defaultTintColor};
};

} // namespace orvalin
