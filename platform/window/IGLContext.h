#pragma once
// An OpenGL context on a window of the window system, standing in for the
// pixel-format and context calls the OpenGL driver makes on Windows. Made by
// IWindowSystem::createGLContext; the creator owns it and deletes it before
// the window. Main thread only.

#include "foundation/core/ulxTypes.h"

namespace ulx::os {

// What the driver asks for; the context reports what it got in the same form.
struct SGLPixelFormat
{
    u8 colourBits = 32;    // 16 or 32 (24 with alpha 0)
    u8 alphaBits = 8;
    u8 depthBits = 24;
    u8 stencilBits = 0;
    bool doubleBuffer = true;
    u8 multisampleSamples = 0; // 0: no multisampling
};

class IGLContext
{
public:
    virtual ~IGLContext() = default;

    virtual bool makeCurrent() = 0;
    virtual void swapBuffers() = 0;

    // 0 off, 1 in step with the display; false when the platform refuses.
    virtual bool setSwapInterval(s32 interval) = 0;

    // The entry point of that name, or null. The platform may answer for
    // names it does not have: callers check the extension or version first.
    virtual void* procAddress(const char* name) = 0;

    // The format the context really has.
    virtual SGLPixelFormat pixelFormat() const = 0;
};

} // namespace ulx::os
