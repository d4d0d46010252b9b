#pragma once
// The video drivers the device's factory makes, by driver type. Each driver
// library (or the program, for the driver only one build has) fills its hook
// at start-up; an empty hook answers null and the factory logs the driver's
// failure text. Driver type 3 is a build choice: the first build leaves its
// hook empty and refuses the type, the second build installs the Direct3D 8
// creator. Main thread only.

#include "foundation/core/size2d.h"
#include "foundation/core/ulxTypes.h"

namespace ulx {

struct SDeviceCreationRecord;
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;

namespace io {
class IFileSystem;
}
namespace video {
class IVideoDriver;
class IImagePresenter;
} // namespace video

// Each answers a new driver with one reference for the caller, or null.
using SoftwareDriverCreator = video::IVideoDriver* (*)(const core::size2du& windowSize, bool fullscreen,
                                                       io::IFileSystem* fileSystem, video::IImagePresenter* presenter);
using Direct3D8DriverCreator = video::IVideoDriver* (*)(const core::size2du& windowSize, WindowHandle window,
                                                        u32 colourBits, bool fullscreen, bool stencilBuffer,
                                                        io::IFileSystem* fileSystem, bool pureSoftware,
                                                        bool highPrecisionFloat, bool verticalSync, bool antialias);
using Direct3D9DriverCreator = video::IVideoDriver* (*)(const core::size2du& windowSize, WindowHandle window,
                                                        u32 colourBits, bool fullscreen, bool stencilBuffer,
                                                        io::IFileSystem* fileSystem, bool pureSoftware,
                                                        bool highPrecisionFloat, bool verticalSync, bool antialias,
                                                        const char* displayDeviceName);
// The record names the device's window as its external window.
using OpenGLDriverCreator = video::IVideoDriver* (*)(const SDeviceCreationRecord& record,
                                                     io::IFileSystem* fileSystem);

// Each setter answers the hook it replaced.
SoftwareDriverCreator setSoftwareDriverCreator(SoftwareDriverCreator creator);
SoftwareDriverCreator setTesselDriverCreator(SoftwareDriverCreator creator);
Direct3D8DriverCreator setDirect3D8DriverCreator(Direct3D8DriverCreator creator);
Direct3D9DriverCreator setDirect3D9DriverCreator(Direct3D9DriverCreator creator);
OpenGLDriverCreator setOpenGLDriverCreator(OpenGLDriverCreator creator);

// What the factory needs to make a driver.
struct SDriverRequest
{
    const SDeviceCreationRecord* record = nullptr;
    WindowHandle window = nullptr;
    io::IFileSystem* fileSystem = nullptr;
    video::IImagePresenter* presenter = nullptr;
};

// The factory's choice for one driver type.
struct SDriverChoice
{
    // Switch the display mode first when the record asks for fullscreen.
    bool switchesDisplay = false;
    // A new driver with one reference, or null; *failureText then names the
    // reason to log (null: nothing to log).
    video::IVideoDriver* (*create)(const SDriverRequest& request, const char** failureText) = nullptr;
};

// The choice for a driver type; null for a type the factory does not know.
const SDriverChoice* driverChoice(s32 driverType);

} // namespace ulx
