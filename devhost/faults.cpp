#include "devhost/faults.h"

#include <atomic>
#include <map>
#include <mutex>
#include <optional>

namespace orvalin::devhost {
namespace {

struct Fault {
    uint32_t code;
    Repeat repeat;
};

std::mutex faultsMutex;
std::map<EntryPoint, Fault> faults;
std::atomic<int> inset{0};

std::optional<uint32_t> takeFault(EntryPoint entry)
{
    const std::lock_guard lock(faultsMutex);
    const auto found = faults.find(entry);
    if (found == faults.end()) {
        return std::nullopt;
    }
    const uint32_t code = found->second.code;
    if (found->second.repeat == Repeat::Once) {
        faults.erase(found);
    }
    return code;
}

} // namespace

void injectFault(EntryPoint entry, uint32_t code, Repeat repeat)
{
    const std::lock_guard lock(faultsMutex);
    faults[entry] = Fault{code, repeat};
}

void injectCaptureInset(int pixels)
{
    inset.store(pixels);
}

void clearFaults()
{
    const std::lock_guard lock(faultsMutex);
    faults.clear();
    inset.store(0);
}

int captureInset()
{
    return inset.load();
}

HRESULT faultResult(EntryPoint entry)
{
    const std::optional<uint32_t> code = takeFault(entry);
    return code ? static_cast<HRESULT>(*code) : S_OK;
}

bool faultSetsLastError(EntryPoint entry)
{
    const std::optional<uint32_t> code = takeFault(entry);
    if (code) {
        SetLastError(*code);
    }
    return code.has_value();
}

} // namespace orvalin::devhost
