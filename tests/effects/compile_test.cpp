#include "effects/compile.h"

#include "app/errors.h"
#include "tests/support/output.h"

#include <gtest/gtest.h>

#include <string>

namespace orvalin {
namespace {

TEST(ShaderCompiler, FailurePrintsTheCompilerTextAndRaises)
{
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

} // namespace
} // namespace orvalin
