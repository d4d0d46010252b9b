// The Direct3D 9 driver's 2D work, stencil shadows and screen capture. 2D
// goes through clip space with identity transformations (or the 2D
// projection), so the driver converts pixels itself.

#include "video/d3d9/CD3D9Driver.h"

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/D3DScreenCapture.h"

#include <vector>

namespace ulx::video {

using namespace d3d9;

namespace {

constexpr s32 MODE_2D = 1;
constexpr s32 MODE_3D = 2;
constexpr s32 MODE_SHADOW_FILL = 3;
constexpr s32 MODE_SHADOW_ZFAIL = 4;
constexpr s32 MODE_SHADOW_ZPASS = 5;

const u16 QUAD_INDICES[6] = {0, 1, 2, 0, 2, 3};

void toD3D(const core::matrix4& m, SMatrix& out)
{
    for (u32 i = 0; i < 16; ++i)
        out.m[i] = m[i];
}

SMatrix identity()
{
    SMatrix m;
    toD3D(core::matrix4(), m);
    return m;
}

bool translucent(SColor c) { return c.alpha() < 255; }

S3DVertex vertex2D(f32 x, f32 y, SColor colour, f32 u = 0.0f, f32 v = 0.0f)
{
    return S3DVertex(x, y, 0.0f, 0.0f, 0.0f, 0.0f, colour, u, v);
}

} // namespace

f32 CD3D9Driver::clipX(s32 x) const
{
    const s32 w = static_cast<s32>(renderTargetSize().Width);
    return w ? (static_cast<f32>(x) - static_cast<f32>(w / 2)) * (2.0f / static_cast<f32>(w)) : 0.0f;
}

f32 CD3D9Driver::clipY(s32 y) const
{
    const s32 h = static_cast<s32>(renderTargetSize().Height);
    return h ? (static_cast<f32>(h / 2) - static_cast<f32>(y)) * (2.0f / static_cast<f32>(h)) : 0.0f;
}

void CD3D9Driver::setIdentityTransforms()
{
    const SMatrix m = identity();
    device->SetTransform(TS_VIEW, m);
    device->SetTransform(TS_WORLD, m);
    device->SetTransform(TS_PROJECTION, m);
    transformationChanged = false;
}

void CD3D9Driver::apply2DStates(bool alpha, bool texture, bool alphaChannel, bool pointFilter)
{
    if (!device)
        return;
    if (renderMode != MODE_2D) {
        if (lastMaterial.Type >= 0)
            if (IMaterialRenderer* r = materialRendererAt(static_cast<u32>(lastMaterial.Type)))
                r->revertMaterialStates();
        const SMaterial plain;
        applyCommonStates(plain, plain, true);
        device->SetRenderState(RS_ZENABLE, ZB_FALSE);
        device->SetRenderState(RS_LIGHTING, 0);
        for (u32 s = 1; s < 4; ++s) {
            device->SetTextureStageState(s, TSS_COLOROP, TOP_DISABLE);
            device->SetTextureStageState(s, TSS_ALPHAOP, TOP_DISABLE);
        }
        device->SetRenderState(RS_STENCILENABLE, 0);
        device->SetRenderState(RS_CULLMODE, CULL_CCW);
        device->SetSamplerState(0, SAMP_ADDRESSU, TADDRESS_WRAP);
        device->SetSamplerState(0, SAMP_ADDRESSV, TADDRESS_WRAP);
        device->SetTextureStageState(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        device->SetTextureStageState(0, TSS_TEXCOORDINDEX, 0);
        device->SetTransform(TS_TEXTURE0, identity());
        setIdentityTransforms();
    } else if (transformationChanged) {
        setIdentityTransforms();
    }

    if (texture) {
        const u32 filter = pointFilter ? TEXF_POINT : TEXF_LINEAR;
        device->SetSamplerState(0, SAMP_MINFILTER, filter);
        device->SetSamplerState(0, SAMP_MAGFILTER, filter);
        device->SetSamplerState(0, SAMP_MIPFILTER, TEXF_NONE);
    }

    const auto modulate = [&] {
        device->SetTextureStageState(0, TSS_COLOROP, TOP_MODULATE);
        device->SetTextureStageState(0, TSS_COLORARG1, TA_TEXTURE);
        device->SetTextureStageState(0, TSS_COLORARG2, TA_DIFFUSE);
    };
    bool blending = true;
    if (texture && alphaChannel) {
        modulate();
        if (alpha) {
            device->SetTextureStageState(0, TSS_ALPHAOP, TOP_MODULATE);
            device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
            device->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
        } else {
            device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
            device->SetTextureStageState(0, TSS_ALPHAARG1, TA_TEXTURE);
        }
    } else if (texture && alpha) {
        // The colour modulates as in every other textured case, whatever
        // the previous set-up left; the alpha is the colour's alone.
        modulate();
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG2);
        device->SetTextureStageState(0, TSS_ALPHAARG2, TA_DIFFUSE);
    } else if (alpha) {
        modulate();
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_SELECTARG1);
        device->SetTextureStageState(0, TSS_ALPHAARG1, TA_DIFFUSE);
    } else {
        modulate();
        device->SetTextureStageState(0, TSS_ALPHAOP, TOP_DISABLE);
        blending = false;
    }
    if (blending) {
        device->SetRenderState(RS_ALPHABLENDENABLE, 1);
        device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
        device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
    } else {
        device->SetRenderState(RS_ALPHABLENDENABLE, 0);
    }
    renderMode = MODE_2D;
}

bool CD3D9Driver::begin2DProjection()
{
    if (!Use2DProjection)
        return false;
    SMatrix m;
    toD3D(Projection2D, m);
    device->SetTransform(TS_PROJECTION, m);
    return true;
}

void CD3D9Driver::end2DProjection(bool used)
{
    if (used)
        device->SetTransform(TS_PROJECTION, identity());
}

void CD3D9Driver::drawUntextured2D(d3d9::EPrimitiveType type, u32 primitives, const S3DVertex* vertices,
                                   const u16* indices, u32 vertexCount)
{
    bindTexture(0, nullptr);
    if (!selectVertexFormat(EVT_STANDARD))
        return;
    const bool projected = begin2DProjection();
    if (indices)
        device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitives, indices, FMT_INDEX16, vertices,
                                       sizeof(S3DVertex));
    else
        device->DrawPrimitiveUP(type, primitives, vertices, sizeof(S3DVertex));
    end2DProjection(projected);
}

void CD3D9Driver::drawImageScaled(ITexture* texture, const core::recti& destination, const core::recti& source,
                                  const core::recti* clip, const SColor* colors, bool useAlphaChannel,
                                  bool linearFilter)
{
    if (!device || !texture)
        return;
    const core::size2du& size = texture->requestedSize();
    const core::size2du& target = renderTargetSize();
    if (!size.Width || !size.Height || !target.Width || !target.Height)
        return;
    const f32 w = static_cast<f32>(size.Width), h = static_cast<f32>(size.Height);
    const f32 u0 = static_cast<f32>(source.UpperLeftCorner.X) / w, v0 = static_cast<f32>(source.UpperLeftCorner.Y) / h;
    const f32 u1 = static_cast<f32>(source.LowerRightCorner.X) / w,
              v1 = static_cast<f32>(source.LowerRightCorner.Y) / h;
    const f32 sx = 2.0f / static_cast<f32>(target.Width), sy = 2.0f / static_cast<f32>(target.Height);
    const f32 x0 = static_cast<f32>(destination.UpperLeftCorner.X) * sx - 1.0f;
    const f32 x1 = static_cast<f32>(destination.LowerRightCorner.X) * sx - 1.0f;
    const f32 y0 = 1.0f - static_cast<f32>(destination.UpperLeftCorner.Y) * sy;
    const f32 y1 = 1.0f - static_cast<f32>(destination.LowerRightCorner.Y) * sy;

    const SColor white(0xFFFFFFFF);
    const SColor c[4] = {colors ? colors[0] : white, colors ? colors[1] : white, colors ? colors[2] : white,
                         colors ? colors[3] : white};
    const bool alpha = translucent(c[0]) || translucent(c[1]) || translucent(c[2]) || translucent(c[3]);

    apply2DStates(alpha, true, useAlphaChannel, !linearFilter);
    // A texture of another driver draws nothing.
    if (!bindTexture(0, texture) || !selectVertexFormat(EVT_STANDARD))
        return;
    const bool projected = begin2DProjection();
    if (clip) {
        device->SetRenderState(RS_SCISSORTESTENABLE, 1);
        SRect r;
        r.left = clip->UpperLeftCorner.X;
        r.top = clip->UpperLeftCorner.Y;
        r.right = clip->LowerRightCorner.X;
        r.bottom = clip->LowerRightCorner.Y;
        device->SetScissorRect(r);
    }
    const S3DVertex v[4] = {vertex2D(x0, y0, c[0], u0, v0), vertex2D(x1, y0, c[3], u1, v0),
                            vertex2D(x1, y1, c[2], u1, v1), vertex2D(x0, y1, c[1], u0, v1)};
    device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, QUAD_INDICES, FMT_INDEX16, v, sizeof(S3DVertex));
    if (clip)
        device->SetRenderState(RS_SCISSORTESTENABLE, 0);
    end2DProjection(projected);
}

void CD3D9Driver::drawImage(ITexture* texture, const core::position2di& position, const core::recti& source,
                            const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter)
{
    if (!device || !texture)
        return;
    if (source.LowerRightCorner.X < source.UpperLeftCorner.X || source.LowerRightCorner.Y < source.UpperLeftCorner.Y)
        return;
    const core::size2du& size = texture->requestedSize();
    const core::size2du& target = renderTargetSize();
    if (!size.Width || !size.Height || !target.Width || !target.Height)
        return;
    if (!bindTexture(0, texture))
        return;

    // 64 bits: positions and sizes come from callers as any int.
    s64 x = position.X, y = position.Y;
    s64 sx = source.UpperLeftCorner.X, sy = source.UpperLeftCorner.Y;
    s64 width = static_cast<s64>(source.LowerRightCorner.X) - source.UpperLeftCorner.X;
    s64 height = static_cast<s64>(source.LowerRightCorner.Y) - source.UpperLeftCorner.Y;
    if (clip) {
        if (x < clip->UpperLeftCorner.X) {
            const s64 cut = clip->UpperLeftCorner.X - x;
            width -= cut;
            sx += cut;
            x = clip->UpperLeftCorner.X;
        }
        if (width < 1)
            return;
        if (x + width > clip->LowerRightCorner.X)
            width = clip->LowerRightCorner.X - x;
        if (width < 1)
            return;
        if (y < clip->UpperLeftCorner.Y) {
            const s64 cut = clip->UpperLeftCorner.Y - y;
            height -= cut;
            sy += cut;
            y = clip->UpperLeftCorner.Y;
        }
        if (height < 1)
            return;
        if (y + height > clip->LowerRightCorner.Y)
            height = clip->LowerRightCorner.Y - y;
        if (height < 1)
            return;
    }
    const s64 W = target.Width, H = target.Height;
    if (x < 0) {
        width += x;
        sx -= x;
        x = 0;
    }
    if (width < 1)
        return;
    if (x + width > W)
        width = W - x;
    if (width < 1)
        return;
    if (y < 0) {
        height += y;
        sy -= y;
        y = 0;
    }
    if (height < 1)
        return;
    if (y + height > H)
        height = H - y;
    if (height < 1)
        return;

    const f32 tw = static_cast<f32>(size.Width), th = static_cast<f32>(size.Height);
    const f32 u0 = (static_cast<f32>(sx) + 0.5f) / tw, v0 = (static_cast<f32>(sy) + 0.5f) / th;
    const f32 u1 = (static_cast<f32>(sx + width) + 0.5f) / tw, v1 = (static_cast<f32>(sy + height) + 0.5f) / th;

    s32 x0 = static_cast<s32>(x), y0 = static_cast<s32>(y);
    s32 x1 = static_cast<s32>(x + width), y1 = static_cast<s32>(y + height);
    if (Scale2DToViewport) {
        const s32 vw = ViewPort.LowerRightCorner.X - ViewPort.UpperLeftCorner.X;
        const s32 vh = ViewPort.LowerRightCorner.Y - ViewPort.UpperLeftCorner.Y;
        // No viewport to scale to: nothing would show.
        if (vw <= 0 || vh <= 0)
            return;
        const f32 fx = static_cast<f32>(ScreenSize.Width) / static_cast<f32>(vw);
        const f32 fy = static_cast<f32>(ScreenSize.Height) / static_cast<f32>(vh);
        x0 = static_cast<s32>(static_cast<f32>(x0) * fx);
        x1 = static_cast<s32>(static_cast<f32>(x1) * fx);
        y0 = static_cast<s32>(static_cast<f32>(y0) * fy);
        y1 = static_cast<s32>(static_cast<f32>(y1) * fy);
    }

    apply2DStates(translucent(color), true, useAlphaChannel, !linearFilter);
    if (!selectVertexFormat(EVT_STANDARD))
        return;
    const bool projected = begin2DProjection();
    const S3DVertex v[4] = {vertex2D(clipX(x0), clipY(y0), color, u0, v0), vertex2D(clipX(x1), clipY(y0), color, u1, v0),
                            vertex2D(clipX(x1), clipY(y1), color, u1, v1), vertex2D(clipX(x0), clipY(y1), color, u0, v1)};
    device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, QUAD_INDICES, FMT_INDEX16, v, sizeof(S3DVertex));
    end2DProjection(projected);
}

void CD3D9Driver::drawRect(const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                           SColor lowerRight, const core::recti* clip)
{
    if (!device)
        return;
    core::recti r = area;
    if (clip)
        r.clipTo(*clip);
    else if (r.LowerRightCorner.X < r.UpperLeftCorner.X)
        return;
    if (r.LowerRightCorner.Y < r.UpperLeftCorner.Y)
        return;
    const bool alpha =
        translucent(upperLeft) || translucent(upperRight) || translucent(lowerLeft) || translucent(lowerRight);
    apply2DStates(alpha, false, false, true);
    const f32 x0 = clipX(r.UpperLeftCorner.X), x1 = clipX(r.LowerRightCorner.X);
    const f32 y0 = clipY(r.UpperLeftCorner.Y), y1 = clipY(r.LowerRightCorner.Y);
    const S3DVertex v[4] = {vertex2D(x0, y0, upperLeft), vertex2D(x1, y0, upperRight), vertex2D(x1, y1, lowerRight),
                            vertex2D(x0, y1, lowerLeft)};
    drawUntextured2D(PT_TRIANGLELIST, 2, v, QUAD_INDICES, 4);
}

void CD3D9Driver::drawLine2D(const core::position2di& start, const core::position2di& end, SColor color)
{
    if (!device)
        return;
    apply2DStates(translucent(color), false, false, true);
    const S3DVertex v[2] = {vertex2D(clipX(start.X), clipY(start.Y), color), vertex2D(clipX(end.X), clipY(end.Y), color)};
    drawUntextured2D(PT_LINELIST, 1, v, nullptr, 2);
}

void CD3D9Driver::drawLines2D(const core::position2di* points, u32 pairCount, SColor color)
{
    if (!device || !points || !pairCount || !primitiveCountAllowed(pairCount))
        return;
    apply2DStates(translucent(color), false, false, true);
    std::vector<S3DVertex> v;
    v.reserve(static_cast<size_t>(pairCount) * 2);
    for (u32 i = 0; i < pairCount * 2; ++i)
        v.push_back(vertex2D(clipX(points[i].X), clipY(points[i].Y), color));
    drawUntextured2D(PT_LINELIST, pairCount, v.data(), nullptr, pairCount * 2);
}

void CD3D9Driver::plotPixel(const core::position2di& position, SColor color)
{
    if (!device)
        return;
    const core::size2du& target = renderTargetSize();
    // Unsigned: a negative position is far past the edge.
    if (static_cast<u32>(position.X) > target.Width || static_cast<u32>(position.Y) > target.Height)
        return;
    apply2DStates(translucent(color), false, false, true);
    bindTexture(0, nullptr);
    if (!selectVertexFormat(EVT_STANDARD))
        return;
    const S3DVertex v = vertex2D(clipX(position.X), clipY(position.Y), color);
    device->DrawPrimitiveUP(PT_POINTLIST, 1, &v, sizeof(S3DVertex));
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
        setIdentityTransforms();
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
