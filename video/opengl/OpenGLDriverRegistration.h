#pragma once
// Wires the OpenGL driver into the device's driver factory (driver type 5).
// Header-only on purpose: the program, which links both the device and this
// driver, calls it at start-up, so neither library links the other.

#include "scene/device/DriverCreatorHooks.h"
#include "video/opengl/COpenGLDriver.h"

namespace ulx::video {

// Answers the creator it replaced.
inline OpenGLDriverCreator registerOpenGLDriver()
{
    return setOpenGLDriverCreator(&makeOpenGLDriver);
}

} // namespace ulx::video
