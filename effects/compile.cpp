#include "effects/compile.h"

#include "base/errors.h"

#include <d3dcompiler.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>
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

Microsoft::WRL::ComPtr<ID3DBlob> compileNow(std::string_view source, const char* entryPoint, const char* target)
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

// Byte code never changes; it lives for the process, past every static destructor.
struct CompiledShaders {
    std::mutex mutex;
    std::map<std::string, Microsoft::WRL::ComPtr<ID3DBlob>> code; // by source, entry point and target
};

CompiledShaders& compiledShaders()
{
    static CompiledShaders& shaders = *new CompiledShaders;
    return shaders;
}

} // namespace

Microsoft::WRL::ComPtr<ID3DBlob> compileShader(std::string_view source, const char* entryPoint,
                                               const char* target)
{
    CompiledShaders& shaders = compiledShaders();
    std::string key(source);
    key.append(1, '\0').append(entryPoint).append(1, '\0').append(target);
    // Held while compiling: workers that start together wait for the one compile.
    const std::lock_guard lock(shaders.mutex);
    Microsoft::WRL::ComPtr<ID3DBlob>& code = shaders.code[key];
    if (!code) {
        code = compileNow(source, entryPoint, target); // a failure is not kept: each call reports it
    }
    return code;
}

} // namespace orvalin
