#pragma once
// The platform handles a driver exposes to the program; each driver sets the
// ones it has. Never dereferenced by portable code.

namespace ulx::video {

struct SExposedVideoData
{
    void* DeviceContext = nullptr;
    void* RenderingContext = nullptr;
    void* Window = nullptr;
    // The Direct3D 9 driver's Direct3D object and device.
    void* Direct3D = nullptr;
    void* Direct3DDevice = nullptr;
};

} // namespace ulx::video
