// The Direct3D 9 driver's 2D work, stencil shadows and screen capture. 2D
// goes through clip space with identity transformations (or the 2D
// projection), so the driver converts pixels itself.

#include "video/d3d9/CD3D9Driver.h"

#include "video/d3d9/D3D2DDrawing.h"
#include "video/d3d9/D3DScreenCapture.h"
#include "video/d3d9/D3DStencilShadows.h"

namespace ulx::video {

using namespace d3d9;

namespace {

using Drawing = TD3D2DDrawing<CD3D9Driver, SD3D9TwoD>;

} // namespace

// Passes the driver itself to the Drawing template, as the 2D calls after it do, so state setup
// and drawing are written once in that template and these methods only forward their arguments in
// order.
void CD3D9Driver::apply2DStates(bool alpha, bool texture, bool alphaChannel, bool pointFilter)
{
    Drawing::apply2DStates(*this, alpha, texture, alphaChannel, pointFilter);
}

void CD3D9Driver::drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                                  const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                                  bool linearFilter)
{
    Drawing::drawImageScaled(*this, texture, destination, source, clip, colors, useAlphaChannel, linearFilter);
}

void CD3D9Driver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                            const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter)
{
    Drawing::drawImage(*this, texture, position, source, clip, color, useAlphaChannel, linearFilter);
}

void CD3D9Driver::drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight, const core::recti* clip)
{
    Drawing::drawRect(*this, area, upperLeft, upperRight, lowerLeft, lowerRight, clip);
}

void CD3D9Driver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    Drawing::drawLine2D(*this, start, end, color);
}

void CD3D9Driver::drawLines2D(const core::position2di* points, u32 pairCount, SColor color)
{
    Drawing::drawLines2D(*this, points, pairCount, color);
}

void CD3D9Driver::plotPixel(const core::position2di& position, SColor color)
{
    Drawing::plotPixel(*this, position, color);
}

// ---- stencil shadows --------------------------------------------------------

void CD3D9Driver::drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail)
{
    TD3DStencilShadows<CD3D9Driver>::drawShadowVolume(*this, triangles, count, zFail);
}

void CD3D9Driver::fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                                    SColor lowerRight)
{
    TD3DStencilShadows<CD3D9Driver>::fillStencilShadow(*this, clearStencil, upperLeft, upperRight, lowerLeft,
                                                      lowerRight);
}

// Sets a format of bare positions directly, outside selectVertexFormat, so the remembered type no
// longer describes the device. With -1 stored, the next selectVertexFormat sets its format again.
// Without that, a standard mesh drawn before and after this call would match lastVertexType the
// second time, skip SetFVF and be read as positions only.
void CD3D9Driver::selectPositionFormat()
{
    device->SetFVF(FVF_XYZ);
    lastVertexType = -1;
}

// ---- screen capture ---------------------------------------------------------

IImage* CD3D9Driver::captureScreen()
{
    if (!device)
        return nullptr;
    // Direct3D 9 copies the front buffer as the whole display, even for a windowed program, so the
    // surface takes the display mode's size and not ScreenSize. The client area is cut out
    // afterwards.
    SDisplayMode mode;
    if (failed(device->GetDisplayMode(0, mode)))
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    // GetFrontBufferData delivers A8R8G8B8 whatever the display's own format is, and needs a
    // surface the processor can read, hence the fixed format and the scratch pool.
    if (failed(device->CreateOffscreenPlainSurface(mode.width, mode.height, FMT_A8R8G8B8, POOL_SCRATCH, &surface))
        || !surface)
        return nullptr;
    // From here on the surface is owned by this method, so the failure path has to release it as
    // well as the normal one.
    if (failed(device->GetFrontBufferData(0, surface))) {
        surface->Release();
        return nullptr;
    }

    // The surface is read here and released only afterwards. The window handle and ScreenSize tell
    // which part of the display belongs to this driver.
    IImage* image = imageOfClientArea(surface, mode.format, static_cast<WindowHandle>(ExposedData.Window), ScreenSize);
    surface->Release();
    return image;
}

} // namespace ulx::video
