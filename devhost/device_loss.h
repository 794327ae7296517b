#pragma once

// A lost graphics device as the system tells of it besides the failing calls (which
// fault injection makes, faults.h): the devices' removed events, and composition devices
// that report themselves invalid at their windows' next paint.

namespace orvalin::devhost {

// Signals every removed event registered with a device, as a driver update does.
void signalDevicesRemoved();

// From now on every composition device with a target reports itself invalid, and the
// target windows are painted, as the system does when the device under them is lost.
void loseCompositionDevices();

} // namespace orvalin::devhost
