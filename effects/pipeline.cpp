#include "effects/pipeline.h"

#include "base/errors.h"
#include "effects/compile.h"
#include "effects/pixels.h"

namespace orvalin {
namespace {

using Microsoft::WRL::ComPtr;

// From effects already clamped: the colour is a COLORREF, red in the low byte.
EffectConstants effectConstants(const EffectSnapshot& effects, POINT sourceOrigin)
{
    return EffectConstants{
        .tintRGB = {GetRValue(effects.tintColor) / 255.0f, GetGValue(effects.tintColor) / 255.0f,
                    GetBValue(effects.tintColor) / 255.0f},
        .tintAmount = effects.tintAmount / 100.0f,
        .brightness = 1.0f - effects.dimLevel / 100.0f,
        .invert = effects.invert ? 1u : 0u,
        .sourceOrigin = {sourceOrigin.x, sourceOrigin.y},
    };
}

} // namespace

ComPtr<ID3D11VertexShader> createVertexShader(ID3D11Device& device, std::string_view source, const char* entryPoint)
{
    const ComPtr<ID3DBlob> code = compileShader(source, entryPoint, "vs_5_0");
    ComPtr<ID3D11VertexShader> shader;
    checkHresult(device.CreateVertexShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                           shader.GetAddressOf()));
    return shader;
}

ComPtr<ID3D11PixelShader> createPixelShader(ID3D11Device& device, std::string_view source, const char* entryPoint)
{
    const ComPtr<ID3DBlob> code = compileShader(source, entryPoint, "ps_5_0");
    ComPtr<ID3D11PixelShader> shader;
    checkHresult(device.CreatePixelShader(code->GetBufferPointer(), code->GetBufferSize(), nullptr,
                                          shader.GetAddressOf()));
    return shader;
}

ComPtr<ID3D11Buffer> createConstantBuffer(ID3D11Device& device, const EffectConstants& constants)
{
    const D3D11_BUFFER_DESC description{
        .ByteWidth = sizeof(EffectConstants),
        .Usage = D3D11_USAGE_DEFAULT,
        .BindFlags = D3D11_BIND_CONSTANT_BUFFER,
        .CPUAccessFlags = 0,
        .MiscFlags = 0,
        .StructureByteStride = 0,
    };
    const D3D11_SUBRESOURCE_DATA data{&constants, 0, 0};
    ComPtr<ID3D11Buffer> buffer;
    checkHresult(device.CreateBuffer(&description, &data, buffer.GetAddressOf()));
    return buffer;
}

void drawPass(ID3D11DeviceContext& context, const PassBindings& pass, ID3D11ShaderResourceView* sourceView,
              ID3D11RenderTargetView* renderTarget, UINT width, UINT height)
{
    const D3D11_VIEWPORT viewport{
        .TopLeftX = 0.0f,
        .TopLeftY = 0.0f,
        .Width = static_cast<float>(width),
        .Height = static_cast<float>(height),
        .MinDepth = 0.0f,
        .MaxDepth = 1.0f,
    };
    context.RSSetViewports(1, &viewport);
    context.OMSetRenderTargets(1, &renderTarget, nullptr);
    // No input layout or vertex buffer: the vertex shader builds the triangle from its index.
    context.IASetPrimitiveTopology(D3D11_PRIMITIVE_TOPOLOGY_TRIANGLELIST);
    context.VSSetShader(pass.vertexShader, nullptr, 0);
    context.PSSetShader(pass.pixelShader, nullptr, 0);
    context.PSSetConstantBuffers(0, 1, &pass.constants);
    context.PSSetShaderResources(0, 1, &sourceView);
    context.Draw(3, 0);

    ID3D11ShaderResourceView* const noView = nullptr;
    context.PSSetShaderResources(0, 1, &noView);
    context.OMSetRenderTargets(0, nullptr, nullptr);
}

EffectPipeline::EffectPipeline(ID3D11Device* device, ID3D11DeviceContext* context)
    : context_(context),
      vertexShader_(createVertexShader(*device, pixelsSource, "vsMain")),
      universalShader_(createPixelShader(*device, pixelsSource, "universal")),
      combinedShader_(createPixelShader(*device, pixelsSource, "combined")),
      uploaded_(effectConstants(current_, POINT{0, 0})),
      constantBuffer_(createConstantBuffer(*device, uploaded_))
{
}

void EffectPipeline::setEffects(const EffectSnapshot& snapshot)
{
    // The same clamps as the published settings, so a snapshot from anywhere is safe.
    current_ = clampEffects(EffectValues{
        .invert = snapshot.invert,
        .dimming = snapshot.dimActive,
        .tint = snapshot.tintActive,
        .dimLevel = snapshot.dimLevel,
        .tintAmount = snapshot.tintAmount,
        .tintColor = snapshot.tintColor,
    });
    upload(POINT{uploaded_.sourceOrigin[0], uploaded_.sourceOrigin[1]});
}

void EffectPipeline::upload(POINT sourceOrigin)
{
    const EffectConstants constants = effectConstants(current_, sourceOrigin);
    if (constants == uploaded_) {
        return;
    }
    context_->UpdateSubresource(constantBuffer_.Get(), 0, nullptr, &constants, 0, 0);
    uploaded_ = constants;
}

void EffectPipeline::render(ID3D11ShaderResourceView* sourceView, POINT sourceOrigin,
                            ID3D11RenderTargetView* renderTarget, UINT width, UINT height)
{
    upload(sourceOrigin);
    ID3D11PixelShader* shader = inversionOnly() ? universalShader_.Get() : combinedShader_.Get();
    drawPass(*context_, {vertexShader_.Get(), shader, constantBuffer_.Get()}, sourceView, renderTarget, width, height);
}

bool EffectPipeline::inversionOnly() const noexcept
{
    return current_.invert && !current_.dimActive && !current_.tintActive;
}

} // namespace orvalin
