#pragma once
// The platform handles a driver exposes to the program; each driver sets the
// ones it has. Never dereferenced by portable code.

namespace ulx::video {

struct SExposedVideoData
{
    void* DeviceContext = nullptr;
    void* RenderingContext = nullptr;
    void* Window = nullptr;
};

} // namespace ulx::video
