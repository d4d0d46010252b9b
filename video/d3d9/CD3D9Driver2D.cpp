// The Direct3D 9 driver's 2D work, stencil shadows and screen capture. 2D
// goes through clip space with identity transformations (or the 2D
// projection), so the driver converts pixels itself.

#include "video/d3d9/CD3D9Driver.h"

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/D3D2DDrawing.h"
#include "video/d3d9/D3DScreenCapture.h"

namespace ulx::video {

using namespace d3d9;

namespace {

using Drawing = TD3D2DDrawing<CD3D9Driver, SD3D9TwoD>;

constexpr s32 MODE_3D = D3D_MODE_3D;
constexpr s32 MODE_SHADOW_FILL = D3D_MODE_SHADOW_FILL;
constexpr s32 MODE_SHADOW_ZFAIL = D3D_MODE_SHADOW_ZFAIL;
constexpr s32 MODE_SHADOW_ZPASS = D3D_MODE_SHADOW_ZPASS;

} // namespace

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

void CD3D9Driver::applyShadowVolumeStates(bool zFail)
{
    const bool inShadow = renderMode == MODE_SHADOW_ZFAIL || renderMode == MODE_SHADOW_ZPASS;
    if (!inShadow || transformationChanged) {
        sendSceneTransforms();
        transformationChanged = false;
        for (u32 s = 0; s < 4; ++s)
            bindTexture(s, nullptr);
        for (u32 s = 0; s < 4; ++s) {
            device->SetTextureStageState(s, TSS_COLOROP, TOP_DISABLE);
            device->SetTextureStageState(s, TSS_ALPHAOP, TOP_DISABLE);
        }
        device->SetFVF(FVF_XYZ);
        lastVertexType = -1;
        device->SetRenderState(RS_ZWRITEENABLE, 0);
        device->SetRenderState(RS_STENCILENABLE, 1);
        device->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
        // The renderer whose states the device holds is the last applied.
        if (renderMode == MODE_3D && lastMaterial.Type >= 0)
            if (IMaterialRenderer* r = materialRendererAt(static_cast<u32>(lastMaterial.Type)))
                r->revertMaterialStates();
    }
    const auto tail = [&](u32 reference) {
        device->SetRenderState(RS_STENCILREF, reference);
        device->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
        device->SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, BLEND_ZERO);
        device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
    };
    if (!zFail && renderMode != MODE_SHADOW_ZPASS) {
        device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
        device->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
        tail(1);
    } else if (zFail && renderMode != MODE_SHADOW_ZFAIL) {
        device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
        device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
        device->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
        device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
        tail(0);
    }
    renderMode = zFail ? MODE_SHADOW_ZFAIL : MODE_SHADOW_ZPASS;
}

void CD3D9Driver::drawShadowVolume(const core::vector3df* triangles, s32 count, bool zFail)
{
    if (!device || !stencilBuffer || !triangles || count < 3)
        return;
    const u32 primitives = static_cast<u32>(count) / 3;
    if (!primitiveCountAllowed(primitives))
        return;
    applyShadowVolumeStates(zFail);
    const u32 stride = sizeof(core::vector3df);
    if (zFail) {
        device->SetRenderState(RS_CULLMODE, CULL_CW);
        device->SetRenderState(RS_STENCILZFAIL, STENCILOP_INCRSAT);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
        device->SetRenderState(RS_STENCILZFAIL, STENCILOP_DECRSAT);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
    } else {
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
        device->SetRenderState(RS_STENCILPASS, STENCILOP_INCRSAT);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
        device->SetRenderState(RS_CULLMODE, CULL_CW);
        device->SetRenderState(RS_STENCILPASS, STENCILOP_DECRSAT);
        device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
    }
}

void CD3D9Driver::applyShadowFillStates(bool alpha)
{
    const bool entering = renderMode != MODE_SHADOW_FILL || transformationChanged;
    if (entering) {
        Drawing::setIdentityTransforms(*this);
        device->SetRenderState(RS_ZENABLE, ZB_FALSE);
        device->SetRenderState(RS_LIGHTING, 0);
        device->SetRenderState(RS_FOGENABLE, 0);
        lastFogEnable = false;
        for (u32 s = 1; s < 4; ++s) {
            device->SetTextureStageState(s, TSS_COLOROP, TOP_DISABLE);
            device->SetTextureStageState(s, TSS_ALPHAOP, TOP_DISABLE);
        }
        device->SetRenderState(RS_STENCILREF, 1);
        device->SetRenderState(RS_STENCILFUNC, CMP_LESSEQUAL);
        device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
        device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
        device->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
        device->SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
        device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    }
    // A second fill with other colours must not keep the first one's
    // blending.
    if (entering || alpha != lastShadowFillAlpha) {
        if (alpha) {
            device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
            device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
            device->SetRenderState(RS_ALPHABLENDENABLE, 1);
            device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        } else {
            device->SetTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
            device->SetRenderState(RS_ALPHABLENDENABLE, 0);
        }
        lastShadowFillAlpha = alpha;
    }
    renderMode = MODE_SHADOW_FILL;
}

void CD3D9Driver::fillStencilShadow(bool clearStencil, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                                    SColor lowerRight)
{
    if (!device || !stencilBuffer)
        return;
    const bool alpha =
        translucent(upperLeft) || translucent(upperRight) || translucent(lowerLeft) || translucent(lowerRight);
    applyShadowFillStates(alpha);
    bindTexture(0, nullptr);
    if (!selectVertexFormat(EVT_STANDARD))
        return;
    const S3DVertex v[4] = {vertex2D(1.0f, 1.0f, upperLeft), vertex2D(1.0f, -1.0f, upperRight),
                            vertex2D(-1.0f, 1.0f, lowerLeft), vertex2D(-1.0f, -1.0f, lowerRight)};
    const u16 indices[6] = {0, 1, 2, 1, 3, 2};
    device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, v, sizeof(S3DVertex));
    if (clearStencil)
        device->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0);
}

// ---- screen capture ---------------------------------------------------------

IImage* CD3D9Driver::captureScreen()
{
    if (!device)
        return nullptr;
    SDisplayMode mode;
    if (failed(device->GetDisplayMode(0, mode)))
        return nullptr;
    IDirect3DSurface9* surface = nullptr;
    if (failed(device->CreateOffscreenPlainSurface(mode.width, mode.height, FMT_A8R8G8B8, POOL_SCRATCH, &surface))
        || !surface)
        return nullptr;
    if (failed(device->GetFrontBufferData(0, surface))) {
        surface->Release();
        return nullptr;
    }

    IImage* image = imageOfClientArea(surface, mode.format, static_cast<WindowHandle>(ExposedData.Window), ScreenSize);
    surface->Release();
    return image;
}

} // namespace ulx::video
