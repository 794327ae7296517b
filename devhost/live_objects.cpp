#include "devhost/live_objects.h"

#include <atomic>

namespace orvalin::devhost {
namespace {

std::array<std::atomic<long>, liveKindNames.size()> counts{};

} // namespace

Alive::Alive(LiveKind kind) noexcept : kind_(kind)
{
    ++counts[static_cast<size_t>(kind_)];
}

Alive::~Alive()
{
    --counts[static_cast<size_t>(kind_)];
}

long aliveCount(LiveKind kind) noexcept
{
    return counts[static_cast<size_t>(kind)].load();
}

} // namespace orvalin::devhost
