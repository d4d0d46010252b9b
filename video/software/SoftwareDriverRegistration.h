#pragma once
// Wires the simple software driver into the device's driver factory (driver
// type 1). Header-only, so neither the device nor this driver links the
// other's library for it.

#include "scene/device/DriverCreatorHooks.h"
#include "video/software/CSoftwareDriver.h"

namespace ulx::video {

// Answers the creator it replaced.
inline SoftwareDriverCreator registerSoftwareDriver()
{
    return setSoftwareDriverCreator(&makeSoftwareDriver);
}

} // namespace ulx::video
