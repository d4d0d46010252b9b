#pragma once
// Seams of the OpenGL driver's context layer. The driver makes its contexts
// through the window layer; tests replace the maker to refuse formats or to
// watch the swap interval, and hide extensions the system has so that the
// driver's paths without them run. Main thread only.

#include "foundation/core/ulxTypes.h"
#include "platform/window/IGLContext.h"

namespace ulx {
struct SOpaqueWindow;
using WindowHandle = SOpaqueWindow*;
} // namespace ulx

namespace ulx::video {

// A new context on the window with the format, owned by the caller, or null.
using GLContextCreator = os::IGLContext* (*)(WindowHandle window, const os::SGLPixelFormat& format);

// Null returns to the window system's own contexts. Answers the one replaced.
GLContextCreator setGLContextCreator(GLContextCreator creator);

// Through the installed creator, else the window system.
os::IGLContext* createGLContext(WindowHandle window, const os::SGLPixelFormat& format);

// Extension names, separated by blanks, that the driver treats as absent
// from the system's extension string (null or "" hides none). The text is
// copied; it applies to drivers created afterwards.
void setHiddenGLExtensions(const char* names);

// True when the word (length bytes, not terminated) is hidden.
bool isGLExtensionHidden(const char* word, u32 length);

} // namespace ulx::video
