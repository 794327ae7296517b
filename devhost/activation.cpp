#include "devhost/capture_item.h"
#include "devhost/capture_session.h"
#include "devhost/devhost.h"
#include "devhost/faults.h"
#include "devhost/frame_pool.h"

#include <winstring.h>

#include <string_view>

namespace orvalin::devhost {
namespace {

template <typename Factory>
HRESULT queryFactory(REFIID iid, void** factory)
{
    return makeObject<Factory>()->QueryInterface(iid, factory);
}

struct StandInClass {
    const wchar_t* name;
    HRESULT (*queryFactory)(REFIID iid, void** factory);
};

constexpr StandInClass standInClasses[] = {
    {winrt::graphicsCaptureSessionClass, queryFactory<CaptureSessionFactory>},
    {winrt::graphicsCaptureItemClass, queryFactory<CaptureItemFactory>},
    {winrt::framePoolClass, queryFactory<FramePoolFactory>},
};

} // namespace

HRESULT WINAPI roGetActivationFactory(HSTRING classId, REFIID iid, void** factory)
{
    if (const HRESULT fault = faultResult(EntryPoint::RoGetActivationFactory); FAILED(fault)) {
        return fault;
    }
    if (!factory) {
        return E_POINTER;
    }
    *factory = nullptr;
    UINT32 length = 0;
    const wchar_t* name = WindowsGetStringRawBuffer(classId, &length);
    const std::wstring_view className(name, length);
    for (const StandInClass& standIn : standInClasses) {
        if (className == standIn.name) {
            return guarded([&] { return standIn.queryFactory(iid, factory); });
        }
    }
    return platform::systemTable().roGetActivationFactory(classId, iid, factory);
}

} // namespace orvalin::devhost
