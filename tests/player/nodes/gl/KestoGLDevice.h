#pragma once
// The OpenGL device the program node frame tests draw on.

#include "foundation/device/OstriluxDevice.h"
#include "scene/device/CUlxDeviceWin32.h"
#include "video/opengl/OpenGLDriverRegistration.h"

namespace ulx::test {

// A 32-bit OpenGL window of width x height, with the GL driver registered
// and the creator it replaced in `before`, for the test to put back once the
// device is gone. Null, with the creator already back, when there is none.
inline OstriluxDevice* createKestoGLDevice(const u32 width, const u32 height, OpenGLDriverCreator& before)
{
    before = video::registerOpenGLDriver();
    SDeviceCreationRecord record;
    record.driverType = EDT_OPENGL;
    record.windowWidth = width;
    record.windowHeight = height;
    record.colourBits = 32;
    OstriluxDevice* device = createWin32DeviceFromParameters(record);
    if (!device)
        setOpenGLDriverCreator(before);
    return device;
}

} // namespace ulx::test
