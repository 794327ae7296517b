#include "capture/placement_trace.h"

#include <cstddef>
#include <cwchar>
#include <iterator>

namespace orvalin {
namespace {

// In the order of PlacementCause.
constexpr const wchar_t* causeNames[] = {L"present", L"restore", L"activation", L"poll",
                                         L"frame",   L"effects", L"display",    L"message"};
static_assert(std::size(causeNames) == static_cast<size_t>(PlacementCause::message) + 1);

} // namespace

void writePlacementLine(PlacementCause cause)
{
    std::wprintf(L"placement cause=%ls tick=%llu\n", causeNames[static_cast<size_t>(cause)], GetTickCount64());
}

} // namespace orvalin
