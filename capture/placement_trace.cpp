#include "capture/placement_trace.h"

#include <cwchar>

namespace orvalin {
namespace {

const wchar_t* nameOf(PlacementCause cause)
{
    switch (cause) {
    case PlacementCause::present:
        return L"present";
    case PlacementCause::restore:
        return L"restore";
    case PlacementCause::activation:
        return L"activation";
    case PlacementCause::poll:
        return L"poll";
    case PlacementCause::frame:
        return L"frame";
    case PlacementCause::effects:
        return L"effects";
    case PlacementCause::display:
        return L"display";
    case PlacementCause::message:
        return L"message";
    }
    return L"message";
}

} // namespace

void writePlacementLine(PlacementCause cause)
{
    std::wprintf(L"placement cause=%ls tick=%llu\n", nameOf(cause), GetTickCount64());
}

} // namespace orvalin
