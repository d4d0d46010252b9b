#pragma once
// Wires the Direct3D 9 driver into the device's driver factory (driver type
// 4). Header-only on purpose, so that neither library links the other.

#include "scene/device/DriverCreatorHooks.h"
#include "video/d3d9/CD3D9Driver.h"

namespace ulx::video {

// Answers the creator it replaced.
inline Direct3D9DriverCreator registerDirect3D9Driver()
{
    return setDirect3D9DriverCreator(&makeDirect3D9Driver);
}

} // namespace ulx::video
