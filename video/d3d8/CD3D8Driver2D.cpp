// The Direct3D 8 driver's screen capture: the front buffer through an image
// surface.

#include "video/d3d8/CD3D8Driver.h"

#include "video/d3d9/D3DScreenCapture.h"

namespace ulx::video {

using namespace d3d9;
using d3d8::IDirect3DSurface8;

IImage* CD3D8Driver::captureScreen()
{
    if (!device)
        return nullptr;
    SDisplayMode mode;
    if (failed(device->GetDisplayMode(mode)))
        return nullptr;
    IDirect3DSurface8* surface = nullptr;
    if (failed(device->CreateImageSurface(mode.width, mode.height, FMT_A8R8G8B8, &surface)) || !surface)
        return nullptr;
    IImage* image = nullptr;
    if (succeeded(device->GetFrontBuffer(surface)))
        image = imageOfClientArea(surface, mode.format, static_cast<WindowHandle>(ExposedData.Window), ScreenSize);
    surface->Release();
    return image;
}

} // namespace ulx::video
