#include "base/uuid.h"

#include <d3d11.h>
#include <inspectable.h>
#include <gtest/gtest.h>

// Types that take the IIDs of interfaces MinGW-w64 declares itself: the macro must
// give them exactly the system's IIDs, in either namespace form and letter case.
struct GlobalProbe {};
ORVALIN_UUID(GlobalProbe, "db6f6ddb-ac77-4e88-8253-819df9bbf140")

namespace orvalin::uuid_probes {
struct LowerCase {};
struct UpperCase {};
struct AllDigits {};
} // namespace orvalin::uuid_probes
ORVALIN_UUID(LowerCase, "af86e2e0-b12d-4c6a-9c5a-d7aa65101e90", orvalin::uuid_probes)
ORVALIN_UUID(UpperCase, "6F15AAF2-D208-4E89-9AB4-489535D34F9C", orvalin::uuid_probes)
ORVALIN_UUID(AllDigits, "00000000-0000-0000-c000-000000000046", orvalin::uuid_probes)

namespace orvalin {
namespace {

TEST(Uuid, TextGivesTheSystemsIid)
{
    struct Case {
        const char* name;
        const GUID& ours;
        const GUID& system;
    };
    const Case cases[] = {
        {"global namespace", __uuidof(GlobalProbe), __uuidof(ID3D11Device)},
        {"lower case", __uuidof(uuid_probes::LowerCase), __uuidof(IInspectable)},
        {"upper case", __uuidof(uuid_probes::UpperCase), __uuidof(ID3D11Texture2D)},
        {"zeros and digits", __uuidof(uuid_probes::AllDigits), __uuidof(IUnknown)},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(IsEqualGUID(c.ours, c.system)) << c.name;
    }
}

} // namespace
} // namespace orvalin
