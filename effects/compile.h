#pragma once

#include <d3dcommon.h>
#include <wrl/client.h>

#include <string_view>

namespace orvalin {

// Compiles one entry point of an HLSL text named "pixels", once per process: every later
// call, from any thread, shares that byte code. On failure the compiler's text goes to
// standard error and the HRESULT is raised, on every call.
Microsoft::WRL::ComPtr<ID3DBlob> compileShader(std::string_view source, const char* entryPoint,
                                               const char* target);

} // namespace orvalin
