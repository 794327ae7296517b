// Compiled, not run: Clang in its MSVC mode (which implements __declspec(uuid) and
// __uuidof the way MSVC does) reads the MSVC branch of base/uuid.h, used the ways the
// project uses it, and checks the IIDs it attaches.

#include "base/uuid.h"

struct GlobalInterface {
    virtual long Method() = 0;
};

namespace orvalin::nested {
struct Interface {
    virtual long Method() = 0;
};
struct Implementation final : public Interface {
public:
    long Method() override { return value_; }

private:
    long value_ = 0;
};
} // namespace orvalin::nested

ORVALIN_UUID(GlobalInterface, "4d93059d-097b-4651-9a60-f0f25116e2f3")
ORVALIN_UUID(Interface, "30d5a829-7fa4-4026-83bb-d75bae4ea99e", orvalin::nested)
ORVALIN_UUID(Implementation, "C92D162C-497F-471A-A46A-AA7AEB851B31", orvalin::nested)

static_assert(__uuidof(GlobalInterface).Data1 == 0x4d93059d && __uuidof(GlobalInterface).Data4[7] == 0xf3);
static_assert(__uuidof(orvalin::nested::Interface).Data2 == 0x7fa4 &&
              __uuidof(orvalin::nested::Interface).Data4[0] == 0x83);
static_assert(__uuidof(orvalin::nested::Implementation).Data3 == 0x471a &&
              __uuidof(orvalin::nested::Implementation*).Data4[7] == 0x31);
