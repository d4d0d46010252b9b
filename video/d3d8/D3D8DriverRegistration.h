#pragma once
// Wires the Direct3D 8 driver into the device's driver factory (driver type
// 3). Header-only on purpose, so that neither library links the other; the
// second build calls it at start-up, and installBuiltInServices does not.

#include "scene/device/DriverCreatorHooks.h"
#include "video/d3d8/CD3D8Driver.h"

namespace ulx::video {

// Answers the creator it replaced.
inline Direct3D8DriverCreator registerDirect3D8Driver()
{
    return setDirect3D8DriverCreator(&makeDirect3D8Driver);
}

} // namespace ulx::video
