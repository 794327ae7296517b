// Wine's Direct3D 11 device has no ID3D11Device4 (QueryInterface refuses it, and
// ID3D11Device3 and 5, with E_NOINTERFACE), so no removed event. The stand-in keeps the
// events registered with any device until a test signals them.

#include "devhost/devhost.h"
#include "devhost/device_loss.h"

#include <map>
#include <mutex>

namespace orvalin::devhost {
namespace {

std::mutex registrationsMutex;
std::map<DWORD, HANDLE> registrations; // by cookie
DWORD nextCookie = 1;

} // namespace

HRESULT WINAPI registerDeviceRemovedEvent(ID3D11Device* device, HANDLE event, DWORD* cookie)
{
    if (!device || !event || !cookie) {
        return E_INVALIDARG;
    }
    const std::lock_guard lock(registrationsMutex);
    *cookie = nextCookie++;
    registrations[*cookie] = event;
    return S_OK;
}

void WINAPI unregisterDeviceRemoved(ID3D11Device*, DWORD cookie)
{
    const std::lock_guard lock(registrationsMutex);
    registrations.erase(cookie);
}

void signalDevicesRemoved()
{
    const std::lock_guard lock(registrationsMutex);
    for (const auto& registration : registrations) {
        SetEvent(registration.second);
    }
}

} // namespace orvalin::devhost
