// The Direct3D 8 driver's 2D work, shared with the Direct3D 9 driver but
// without a scissor or a 2D projection, its stencil shadows, as Direct3D 9
// draws them, and its screen capture: the front buffer through an image
// surface.

#include "video/d3d8/CD3D8Driver.h"

#include "video/d3d9/D3D2DDrawing.h"
#include "video/d3d9/D3DScreenCapture.h"
#include "video/d3d9/D3DStencilShadows.h"

namespace ulx::video {

using namespace d3d9;
using d3d8::IDirect3DSurface8;

namespace {

using Drawing = TD3D2DDrawing<CD3D8Driver, SD3D8TwoD>;

} // namespace

// Gives the driver its 2D drawing, stencil shadows and screen capture. The drawing methods do no
// work of their own: each hands the driver itself, with its arguments, to a static function of a
// template shared with the Direct3D 9 driver, which is a friend of the class and so can reach its
// protected state. Capture is the exception, going step by step through the device here.
void CD3D8Driver::apply2DStates(bool alpha, bool texture, bool alphaChannel, bool pointFilter)
{
    Drawing::apply2DStates(*this, alpha, texture, alphaChannel, pointFilter);
}

void CD3D8Driver::drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                                  const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                                  bool linearFilter)
{
    Drawing::drawImageScaled(*this, texture, destination, source, clip, colors, useAlphaChannel, linearFilter);
}

void CD3D8Driver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                            const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter)
{
    Drawing::drawImage(*this, texture, position, source, clip, color, useAlphaChannel, linearFilter);
}

void CD3D8Driver::drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight, const core::recti* clip)
{
    Drawing::drawRect(*this, area, upperLeft, upperRight, lowerLeft, lowerRight, clip);
}

void CD3D8Driver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    Drawing::drawLine2D(*this, start, end, color);
}

void CD3D8Driver::plotPixel(const core::position2di& position, SColor color)
{
    Drawing::plotPixel(*this, position, color);
}

void CD3D8Driver::drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail)
{
    TD3DStencilShadows<CD3D8Driver>::drawShadowVolume(*this, triangles, count, zFail);
}

void CD3D8Driver::fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                                    SColor lowerRight)
{
    TD3DStencilShadows<CD3D8Driver>::fillStencilShadow(*this, clearStencil, upperLeft, upperRight, lowerLeft,
                                                      lowerRight);
}

void CD3D8Driver::selectPositionFormat()
{
    // The vertex format goes through SetVertexShader here too.
    device->SetVertexShader(FVF_XYZ);
    // -1 matches no vertex type, so the record stops naming a format the device no longer has
    // selected.
    lastVertexType = -1;
}

IImage* CD3D8Driver::captureScreen()
{
    // Null is the one failure result: no device, no display mode, no surface or an unreadable
    // front buffer all end in it.
    if (!device)
        return nullptr;
    SDisplayMode mode;
    if (failed(device->GetDisplayMode(mode)))
        return nullptr;
    IDirect3DSurface8* surface = nullptr;
    // The front buffer is read as the whole desktop in A8R8G8B8, so the surface takes the display
    // mode's size and not the window's: an 800x600 window on a 1920x1080 desktop still needs
    // 1920x1080.
    if (failed(device->CreateImageSurface(mode.width, mode.height, FMT_A8R8G8B8, &surface)) || !surface)
        return nullptr;
    IImage* image = nullptr;
    // The desktop's own format is passed along because the surface is A8R8G8B8 whatever the
    // desktop uses, and cannot tell whether the alpha means anything.
    if (succeeded(device->GetFrontBuffer(surface)))
        image = imageOfClientArea(surface, mode.format, static_cast<WindowHandle>(ExposedData.Window), ScreenSize);
    surface->Release();
    return image;
}

} // namespace ulx::video
