#include "effects/compile.h"

#include "app/errors.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <cstdio>
#include <string>

namespace orvalin {
namespace {

// Read no further than the blob's own size, whether or not the compiler terminated it.
void printCompilerText(ID3DBlob& errors)
{
    const char* begin = static_cast<const char*>(errors.GetBufferPointer());
    const std::string text(begin, std::find(begin, begin + errors.GetBufferSize(), '\0'));
    std::fprintf(stderr, "%s\n", text.c_str());
}

} // namespace

Microsoft::WRL::ComPtr<ID3DBlob> compileShader(std::string_view source, const char* entryPoint,
                                               const char* target)
{
    Microsoft::WRL::ComPtr<ID3DBlob> code;
    Microsoft::WRL::ComPtr<ID3DBlob> errors;
    const HRESULT hr = D3DCompile(source.data(), source.size(), "pixels", nullptr, nullptr, entryPoint,
                                  target, D3DCOMPILE_OPTIMIZATION_LEVEL3, 0, code.GetAddressOf(),
                                  errors.GetAddressOf());
    if (FAILED(hr) && errors) {
        printCompilerText(*errors.Get());
    }
    checkHresult(hr);
    return code;
}

} // namespace orvalin
