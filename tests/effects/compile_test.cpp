#include "effects/compile.h"

#include "base/errors.h"
#include "effects/pixels.h"
#include "tests/support/output.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

namespace orvalin {
namespace {

// Every attempt reports the failure again: a failed compile is never shared.
TEST(ShaderCompiler, FailurePrintsTheCompilerTextAndRaises)
{
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        testing::CapturedStream errors(stderr);
        HRESULT raised = S_OK;
        try {
            compileShader("\nfloat4 broken() : SV_Target { return undefinedName; }\n", "broken", "ps_5_0");
        } catch (const hresult_error& error) {
            raised = error.code();
        }
        errors.stop();
        const std::string text = errors.text();
        EXPECT_LT(raised, 0);
        // The compiler's own wording differs between hosts; it names the source and the fault.
        EXPECT_NE(text.find("pixels"), std::string::npos) << text;
        EXPECT_NE(text.find("undefinedName"), std::string::npos) << text;
        EXPECT_TRUE(text.ends_with("\n")) << text;
    }
}

// Workers start together: one compile per entry point, its byte code shared by all.
TEST(ShaderCompiler, EachEntryPointIsCompiledOncePerProcessFromAnyThread)
{
    constexpr int threadCount = 8;
    std::array<Microsoft::WRL::ComPtr<ID3DBlob>, threadCount> universal;
    std::array<Microsoft::WRL::ComPtr<ID3DBlob>, threadCount> vertex;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        threads.emplace_back([&, i] {
            universal[i] = compileShader(pixelsSource, "universal", "ps_5_0");
            vertex[i] = compileShader(pixelsSource, "vsMain", "vs_5_0");
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    for (int i = 0; i < threadCount; ++i) {
        ASSERT_TRUE(universal[i] && vertex[i]);
        EXPECT_EQ(universal[i].Get(), universal[0].Get());
        EXPECT_EQ(vertex[i].Get(), vertex[0].Get());
    }
    EXPECT_NE(universal[0].Get(), vertex[0].Get());
    EXPECT_GT(universal[0]->GetBufferSize(), 0u);
}

} // namespace
} // namespace orvalin
