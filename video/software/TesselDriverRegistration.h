#pragma once
// Wires the Tessel driver into the device's driver factory (driver type 2).
// Header-only on purpose: the caller, which links both the device and this
// driver, calls it at start-up, so neither library links the other.

#include "scene/device/DriverCreatorHooks.h"
#include "video/software/CTesselVideoDriver.h"

namespace ulx::video {

// Answers the creator it replaced.
inline SoftwareDriverCreator registerTesselDriver()
{
    return setTesselDriverCreator(&makeTesselVideoDriver);
}

} // namespace ulx::video
