#pragma once
// What the caller asks of a new device: driver, window and buffers.

#include "foundation/core/ulxTypes.h"

namespace ulx {

class IEventReceiver;

// Video driver type ids, as stored in settings and handed to the device.
enum EDriverType : s32 {
    EDT_NULL = 0,
    EDT_SOFTWARE = 1,
    EDT_TESSEL = 2,
    EDT_DIRECT3D8 = 3, // second build only; the first build refuses it
    EDT_DIRECT3D9 = 4,
    EDT_OPENGL = 5,
    EDT_COUNT = 6
};

// A platform window, never dereferenced by portable code.
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;

struct SDeviceCreationRecord
{
    SDeviceCreationRecord() = default;
    SDeviceCreationRecord(const SDeviceCreationRecord&) = default;

    // Copies every field except the engine version text, which this record
    // keeps: it names the version this side was built against.
    SDeviceCreationRecord& operator=(const SDeviceCreationRecord& other)
    {
        driverType = other.driverType;
        windowWidth = other.windowWidth;
        windowHeight = other.windowHeight;
        colourBits = other.colourBits;
        depthBits = other.depthBits;
        fullscreen = other.fullscreen;
        stencilBuffer = other.stencilBuffer;
        verticalSync = other.verticalSync;
        antialias = other.antialias;
        highPrecisionFloat = other.highPrecisionFloat;
        eventReceiver = other.eventReceiver;
        externalWindow = other.externalWindow;
        displayDeviceName = other.displayDeviceName;
        framedWindow = other.framedWindow;
        return *this;
    }

    EDriverType driverType = EDT_NULL;
    // Client area (and display mode in fullscreen), in pixels.
    u32 windowWidth = 800;
    u32 windowHeight = 600;
    u8 colourBits = 16;
    u8 depthBits = 16;
    bool fullscreen = false;
    bool stencilBuffer = false;
    bool verticalSync = false;
    // Request multisampling.
    bool antialias = false;
    // Direct3D drivers ask the platform to keep the processor's float precision.
    bool highPrecisionFloat = false;
    // First receiver of every event; not counted.
    IEventReceiver* eventReceiver = nullptr;
    // Null: the device makes its own window; else it draws into this one.
    WindowHandle externalWindow = nullptr;
    // Direct3D 9 picks the first adapter whose device name occurs in this text.
    const char* displayDeviceName = nullptr;
    // Windowed only: caption and system menu, or a bare pop-up.
    bool framedWindow = true;
    const char* engineVersion = "1.5";
};

} // namespace ulx
