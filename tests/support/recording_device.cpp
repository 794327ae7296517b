#include "tests/support/recording_device.h"

#include "base/com_object.h"

#include <utility>

namespace orvalin::testing {
namespace {

using Microsoft::WRL::ComPtr;

class RecordingDevice final : public ComObject<ID3D11Device> {
public:
    RecordingDevice(ComPtr<ID3D11Device> real, std::shared_ptr<DeviceRecord> record)
        : real_(std::move(real)), record_(std::move(record))
    {
    }
    ~RecordingDevice() { record_->deviceReleased = true; }

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** object) override
    {
        if (iid == __uuidof(IUnknown) || iid == __uuidof(ID3D11Device)) {
            AddRef();
            *object = static_cast<ID3D11Device*>(this);
            return S_OK;
        }
        return real_->QueryInterface(iid, object);
    }

    // Recorded.
    HRESULT STDMETHODCALLTYPE CreateBuffer(const D3D11_BUFFER_DESC* description,
                                           const D3D11_SUBRESOURCE_DATA* data, ID3D11Buffer** buffer) override
    {
        return recordMade(real_->CreateBuffer(description, data, buffer), record_->bufferDescriptions, *description,
                          DeviceRecord::Kind::Buffer, buffer);
    }
    HRESULT STDMETHODCALLTYPE CreateVertexShader(const void* code, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                 ID3D11VertexShader** shader) override
    {
        const HRESULT hr = real_->CreateVertexShader(code, length, linkage, shader);
        if (SUCCEEDED(hr) && shader) {
            record(DeviceRecord::Kind::VertexShader, *shader);
        }
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CreatePixelShader(const void* code, SIZE_T length, ID3D11ClassLinkage* linkage,
                                                ID3D11PixelShader** shader) override
    {
        const HRESULT hr = real_->CreatePixelShader(code, length, linkage, shader);
        if (SUCCEEDED(hr) && shader) {
            record(DeviceRecord::Kind::PixelShader, *shader);
        }
        return hr;
    }

    HRESULT STDMETHODCALLTYPE CreateTexture2D(const D3D11_TEXTURE2D_DESC* description,
                                              const D3D11_SUBRESOURCE_DATA* data, ID3D11Texture2D** texture) override
    {
        return recordMade(real_->CreateTexture2D(description, data, texture), record_->textureDescriptions,
                          *description, DeviceRecord::Kind::Texture2D, texture);
    }

    // Forwarded as they are.
    HRESULT STDMETHODCALLTYPE CreateTexture1D(const D3D11_TEXTURE1D_DESC* a, const D3D11_SUBRESOURCE_DATA* b,
                                              ID3D11Texture1D** c) override
    {
        return real_->CreateTexture1D(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateTexture3D(const D3D11_TEXTURE3D_DESC* a, const D3D11_SUBRESOURCE_DATA* b,
                                              ID3D11Texture3D** c) override
    {
        return real_->CreateTexture3D(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateShaderResourceView(ID3D11Resource* a,
                                                       const D3D11_SHADER_RESOURCE_VIEW_DESC* b,
                                                       ID3D11ShaderResourceView** c) override
    {
        return real_->CreateShaderResourceView(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateUnorderedAccessView(ID3D11Resource* a,
                                                        const D3D11_UNORDERED_ACCESS_VIEW_DESC* b,
                                                        ID3D11UnorderedAccessView** c) override
    {
        return real_->CreateUnorderedAccessView(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateRenderTargetView(ID3D11Resource* a,
                                                     const D3D11_RENDER_TARGET_VIEW_DESC* b,
                                                     ID3D11RenderTargetView** c) override
    {
        return real_->CreateRenderTargetView(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilView(ID3D11Resource* a,
                                                     const D3D11_DEPTH_STENCIL_VIEW_DESC* b,
                                                     ID3D11DepthStencilView** c) override
    {
        return real_->CreateDepthStencilView(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CreateInputLayout(const D3D11_INPUT_ELEMENT_DESC* a, UINT b, const void* c,
                                                SIZE_T d, ID3D11InputLayout** e) override
    {
        return real_->CreateInputLayout(a, b, c, d, e);
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShader(const void* a, SIZE_T b, ID3D11ClassLinkage* c,
                                                   ID3D11GeometryShader** d) override
    {
        return real_->CreateGeometryShader(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateGeometryShaderWithStreamOutput(
        const void* a, SIZE_T b, const D3D11_SO_DECLARATION_ENTRY* c, UINT d, const UINT* e, UINT f, UINT g,
        ID3D11ClassLinkage* h, ID3D11GeometryShader** i) override
    {
        return real_->CreateGeometryShaderWithStreamOutput(a, b, c, d, e, f, g, h, i);
    }
    HRESULT STDMETHODCALLTYPE CreateHullShader(const void* a, SIZE_T b, ID3D11ClassLinkage* c,
                                               ID3D11HullShader** d) override
    {
        return real_->CreateHullShader(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateDomainShader(const void* a, SIZE_T b, ID3D11ClassLinkage* c,
                                                 ID3D11DomainShader** d) override
    {
        return real_->CreateDomainShader(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateComputeShader(const void* a, SIZE_T b, ID3D11ClassLinkage* c,
                                                  ID3D11ComputeShader** d) override
    {
        return real_->CreateComputeShader(a, b, c, d);
    }
    HRESULT STDMETHODCALLTYPE CreateClassLinkage(ID3D11ClassLinkage** a) override
    {
        return real_->CreateClassLinkage(a);
    }
    HRESULT STDMETHODCALLTYPE CreateBlendState(const D3D11_BLEND_DESC* a, ID3D11BlendState** b) override
    {
        return real_->CreateBlendState(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateDepthStencilState(const D3D11_DEPTH_STENCIL_DESC* a,
                                                      ID3D11DepthStencilState** b) override
    {
        return real_->CreateDepthStencilState(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateRasterizerState(const D3D11_RASTERIZER_DESC* a,
                                                    ID3D11RasterizerState** b) override
    {
        return real_->CreateRasterizerState(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateSamplerState(const D3D11_SAMPLER_DESC* a, ID3D11SamplerState** b) override
    {
        return real_->CreateSamplerState(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateQuery(const D3D11_QUERY_DESC* a, ID3D11Query** b) override
    {
        return real_->CreateQuery(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreatePredicate(const D3D11_QUERY_DESC* a, ID3D11Predicate** b) override
    {
        return real_->CreatePredicate(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateCounter(const D3D11_COUNTER_DESC* a, ID3D11Counter** b) override
    {
        return real_->CreateCounter(a, b);
    }
    HRESULT STDMETHODCALLTYPE CreateDeferredContext(UINT a, ID3D11DeviceContext** b) override
    {
        return real_->CreateDeferredContext(a, b);
    }
    HRESULT STDMETHODCALLTYPE OpenSharedResource(HANDLE a, REFIID b, void** c) override
    {
        return real_->OpenSharedResource(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE CheckFormatSupport(DXGI_FORMAT a, UINT* b) override
    {
        return real_->CheckFormatSupport(a, b);
    }
    HRESULT STDMETHODCALLTYPE CheckMultisampleQualityLevels(DXGI_FORMAT a, UINT b, UINT* c) override
    {
        return real_->CheckMultisampleQualityLevels(a, b, c);
    }
    void STDMETHODCALLTYPE CheckCounterInfo(D3D11_COUNTER_INFO* a) override { real_->CheckCounterInfo(a); }
    HRESULT STDMETHODCALLTYPE CheckCounter(const D3D11_COUNTER_DESC* a, D3D11_COUNTER_TYPE* b, UINT* c,
                                           LPSTR d, UINT* e, LPSTR f, UINT* g, LPSTR h, UINT* i) override
    {
        return real_->CheckCounter(a, b, c, d, e, f, g, h, i);
    }
    HRESULT STDMETHODCALLTYPE CheckFeatureSupport(D3D11_FEATURE a, void* b, UINT c) override
    {
        return real_->CheckFeatureSupport(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE GetPrivateData(REFGUID a, UINT* b, void* c) override
    {
        return real_->GetPrivateData(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateData(REFGUID a, UINT b, const void* c) override
    {
        return real_->SetPrivateData(a, b, c);
    }
    HRESULT STDMETHODCALLTYPE SetPrivateDataInterface(REFGUID a, const IUnknown* b) override
    {
        return real_->SetPrivateDataInterface(a, b);
    }
    D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() override { return real_->GetFeatureLevel(); }
    UINT STDMETHODCALLTYPE GetCreationFlags() override { return real_->GetCreationFlags(); }
    HRESULT STDMETHODCALLTYPE GetDeviceRemovedReason() override { return real_->GetDeviceRemovedReason(); }
    void STDMETHODCALLTYPE GetImmediateContext(ID3D11DeviceContext** a) override
    {
        real_->GetImmediateContext(a);
    }
    HRESULT STDMETHODCALLTYPE SetExceptionMode(UINT a) override { return real_->SetExceptionMode(a); }
    UINT STDMETHODCALLTYPE GetExceptionMode() override { return real_->GetExceptionMode(); }

private:
    // A resource made with its description: both recorded.
    template <typename Description, typename Resource>
    HRESULT recordMade(HRESULT hr, std::vector<Description>& descriptions, const Description& description,
                       DeviceRecord::Kind kind, Resource** resource)
    {
        if (SUCCEEDED(hr) && resource) {
            descriptions.push_back(description);
            record(kind, *resource);
        }
        return hr;
    }

    void record(DeviceRecord::Kind kind, ID3D11DeviceChild* object)
    {
        record_->creations.push_back({kind, object});
    }

    ComPtr<ID3D11Device> real_;
    std::shared_ptr<DeviceRecord> record_;
};

} // namespace

std::vector<IUnknown*> DeviceRecord::made(Kind kind) const
{
    std::vector<IUnknown*> objects;
    for (const Creation& creation : creations) {
        if (creation.kind == kind) {
            objects.push_back(creation.object.Get());
        }
    }
    return objects;
}

int DeviceRecord::heldElsewhere() const
{
    int held = 0;
    for (const Creation& creation : creations) {
        creation.object->AddRef();
        held += creation.object->Release() > 1 ? 1 : 0;
    }
    return held;
}

ComPtr<ID3D11Device> recordingDevice(ComPtr<ID3D11Device> real, std::shared_ptr<DeviceRecord> record)
{
    return makeObject<RecordingDevice>(std::move(real), std::move(record));
}

} // namespace orvalin::testing
