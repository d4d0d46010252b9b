/*
 * Keeps one installed creator per optional driver and a constant table that turns a driver type
 * into an adapter function. A caller gets the table entry from driverChoice and calls its create
 * with a request; the adapter then spreads the record over the argument list that its creator
 * expects. The adapters read the hooks when they run, not when the entry is fetched, so a creator
 * must be installed before create is called, while the entry itself may be fetched earlier.
 */
#include "scene/device/DriverCreatorHooks.h"

#include "scene/device/SDeviceCreationRecord.h"
#include "video/CNullDriver.h"

namespace ulx {

namespace {

SoftwareDriverCreator softwareCreator = nullptr;
SoftwareDriverCreator tesselCreator = nullptr;
Direct3D8DriverCreator direct3D8Creator = nullptr;
Direct3D9DriverCreator direct3D9Creator = nullptr;
OpenGLDriverCreator openGLCreator = nullptr;

core::size2du sizeOf(const SDeviceCreationRecord& r) { return {r.windowWidth, r.windowHeight}; }

// The null driver has no hook, so this type works with nothing installed. Like the two software
// adapters it leaves the failure text as the caller set it.
video::IVideoDriver* makeNull(const SDriverRequest& q, const char**)
{
    return video::makeNullDriver(q.fileSystem, sizeOf(*q.record));
}

video::IVideoDriver* makeSoftware(const SDriverRequest& q, const char**)
{
    return softwareCreator ? softwareCreator(sizeOf(*q.record), q.record->fullscreen, q.fileSystem, q.presenter)
                           : nullptr;
}

video::IVideoDriver* makeTessel(const SDriverRequest& q, const char**)
{
    return tesselCreator ? tesselCreator(sizeOf(*q.record), q.record->fullscreen, q.fileSystem, q.presenter)
                         : nullptr;
}

video::IVideoDriver* makeDirect3D8(const SDriverRequest& q, const char** failureText)
{
    if (!direct3D8Creator) {
        *failureText = "DIRECT3D8 Driver was not compiled into this dll. Try another one.";
        return nullptr;
    }
    // The text is set before the creator runs, so it is also set on success; it has meaning only
    // when the result is null.
    const SDeviceCreationRecord& r = *q.record;
    *failureText = "Could not create DIRECT3D8 Driver.";
    return direct3D8Creator(sizeOf(r), q.window, r.colourBits, r.fullscreen, r.stencilBuffer, q.fileSystem, false,
                            r.highPrecisionFloat, r.verticalSync, r.antialias);
}

video::IVideoDriver* makeDirect3D9(const SDriverRequest& q, const char** failureText)
{
    const SDeviceCreationRecord& r = *q.record;
    *failureText = "Could not create DIRECT3D9 Driver.";
    return direct3D9Creator ? direct3D9Creator(sizeOf(r), q.window, r.colourBits, r.fullscreen, r.stencilBuffer,
                                               q.fileSystem, false, r.highPrecisionFloat, r.verticalSync,
                                               r.antialias, r.displayDeviceName)
                            : nullptr;
}

video::IVideoDriver* makeOpenGL(const SDriverRequest& q, const char** failureText)
{
    *failureText = "Could not create OpenGL driver.";
    if (!openGLCreator)
        return nullptr;
    // The request's record is const, so the window is put into a local copy. The creator gets that
    // copy by reference, and it ends with this call.
    SDeviceCreationRecord record = *q.record;
    record.externalWindow = q.window;
    return openGLCreator(record, q.fileSystem);
}

// Indexed by driver type.
constexpr SDriverChoice choices[] = {
    {false, makeNull},      // EDT_NULL
    {true, makeSoftware},   // EDT_SOFTWARE
    {true, makeTessel},     // EDT_TESSEL
    {false, makeDirect3D8}, // EDT_DIRECT3D8: sets up fullscreen itself
    {false, makeDirect3D9}, // EDT_DIRECT3D9: sets up fullscreen itself
    {true, makeOpenGL},     // EDT_OPENGL
};
// This checks the number of entries, not their order: a new driver type must get its row at the
// index of its value.
static_assert(sizeof(choices) / sizeof(choices[0]) == EDT_COUNT, "one factory entry per driver type");

template <class T>
T exchange(T& slot, T value)
{
    T before = slot;
    slot = value;
    return before;
}

} // namespace

SoftwareDriverCreator setSoftwareDriverCreator(SoftwareDriverCreator c) { return exchange(softwareCreator, c); }
SoftwareDriverCreator setTesselDriverCreator(SoftwareDriverCreator c) { return exchange(tesselCreator, c); }
Direct3D8DriverCreator setDirect3D8DriverCreator(Direct3D8DriverCreator c) { return exchange(direct3D8Creator, c); }
Direct3D9DriverCreator setDirect3D9DriverCreator(Direct3D9DriverCreator c) { return exchange(direct3D9Creator, c); }
OpenGLDriverCreator setOpenGLDriverCreator(OpenGLDriverCreator c) { return exchange(openGLCreator, c); }

const SDriverChoice* driverChoice(s32 driverType)
{
    // The type arrives as a plain integer, so it is checked before it indexes the table: 5 gives
    // the OpenGL row, 6 and -1 give null.
    if (driverType < 0 || driverType >= EDT_COUNT)
        return nullptr;
    return &choices[driverType];
}

} // namespace ulx
