#include "capture/region_monitor.h"

namespace orvalin {
namespace {

bool monitorLost(HMONITOR monitor)
{
    MONITORINFO info{};
    info.cbSize = sizeof info;
    return !GetMonitorInfoW(monitor, &info);
}

} // namespace

RegionFollow followRegionMonitor(Options& options, std::optional<LiveCapture>& capture, const Device& device,
                                 bool displayChanged)
{
    const bool closed = capture->wake->closed.load();
    if (!displayChanged && !closed && !monitorLost(options.monitor)) {
        return RegionFollow::kept;
    }
    const HMONITOR monitor = regionMonitor(options.region);
    if (monitor == options.monitor) {
        return closed ? RegionFollow::ended : RegionFollow::kept;
    }
    options.monitor = monitor;
    capture.reset(); // the old session ends before the new one starts
    capture.emplace(device, options);
    return RegionFollow::replaced;
}

} // namespace orvalin
