#pragma once
// The 2D drawing both Direct3D drivers share. Everything goes through clip
// space with identity transformations, so the drivers convert pixels
// themselves. `Driver` is CD3D9Driver or CD3D8Driver (each befriends the
// template); it gives its device, the fields of its render-mode switch and
// setStage, setSampler, bindTexture, selectVertexFormat and
// applyCommonStates. `Traits` names what differs between the two.

#include "platform/d3d9/D3D9Types.h"
#include "video/IMaterialRenderer.h"
#include "video/ITexture.h"
#include "video/S3DVertex.h"
#include "video/SMaterial.h"
#include "video/d3d9/D3DCommonStates.h"
#include "video/d3d9/D3DRenderModes.h"

#include <algorithm>
#include <vector>

namespace ulx::video {

inline bool translucent(SColor c) { return c.alpha() < 255; }

inline S3DVertex vertex2D(f32 x, f32 y, SColor colour, f32 u = 0.0f, f32 v = 0.0f)
{
    return S3DVertex(x, y, 0.0f, 0.0f, 0.0f, 0.0f, colour, u, v);
}

inline constexpr u16 quadIndices[6] = {0, 1, 2, 0, 2, 3};

// Pixels to clip space on a W × H target with integer halves:
// (x − W/2) × 2/W and (H/2 − y) × 2/H.
struct SScaledClipMapping
{
    static f32 x(s32 x, u32 w)
    {
        return w ? (static_cast<f32>(x) - static_cast<f32>(w / 2)) * (2.0f / static_cast<f32>(w)) : 0.0f;
    }
    static f32 y(s32 y, u32 h)
    {
        return h ? (static_cast<f32>(h / 2) - static_cast<f32>(y)) * (2.0f / static_cast<f32>(h)) : 0.0f;
    }
};

// The same, divided by the halves themselves: (x − W/2) / (W/2) and
// ((H − H/2) − y) / (H/2). Both agree on even sizes; on odd ones the
// divisor is a pixel short and the vertical centre a pixel lower.
struct SHalvesClipMapping
{
    static f32 x(s32 x, u32 w)
    {
        const u32 half = w / 2;
        return half ? (static_cast<f32>(x) - static_cast<f32>(half)) / static_cast<f32>(half) : 0.0f;
    }
    static f32 y(s32 y, u32 h)
    {
        const u32 half = h / 2;
        return half ? (static_cast<f32>(h - half) - static_cast<f32>(y)) / static_cast<f32>(half) : 0.0f;
    }
};

// How a driver enters 2D.
enum class E2DSetup
{
    // Entering 2D reverts the last renderer and applies a default
    // material's common states; a transformation change while in 2D only
    // resets the three transforms.
    DefaultMaterial,
    // Entering 2D or a transformation change runs the whole set-up, which
    // sets the fill mode and fog itself and wraps all four stages; only a
    // renderer left by 3D reverts.
    Direct
};

struct SD3D9TwoD
{
    using ClipMapping = SScaledClipMapping;
    static constexpr E2DSetup setup = E2DSetup::DefaultMaterial;
    static constexpr bool hasScissor = true;
    static constexpr bool has2DProjection = true;
    static constexpr bool hasScale2DToViewport = true;
};

struct SD3D8TwoD
{
    // Images, rectangles and lines; scaled images and pixels map as above.
    using ClipMapping = SHalvesClipMapping;
    static constexpr E2DSetup setup = E2DSetup::Direct;
    // Scaled images are clipped by their texture coordinates instead.
    static constexpr bool hasScissor = false;
    // Both 2D flags of the null driver are Direct3D 9's alone.
    static constexpr bool has2DProjection = false;
    static constexpr bool hasScale2DToViewport = false;
};

template <class Driver, class Traits>
struct TD3D2DDrawing
{
    using Modes = TD3DRenderModes<Driver>;

    static void apply2DStates(Driver& d, bool alpha, bool texture, bool alphaChannel, bool pointFilter)
    {
        using namespace d3d9;
        if (!d.device)
            return;
        const bool entering = d.renderMode != D3D_MODE_2D;
        if constexpr (Traits::setup == E2DSetup::DefaultMaterial) {
            if (entering) {
                Modes::revertLastRenderer(d);
                const SMaterial plain;
                d.applyCommonStates(plain, plain, true);
                commonSetup(d, 1);
                d.setStage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
                d.setStage(0, TSS_TEXCOORDINDEX, 0);
                d.device->SetTransform(TS_TEXTURE0, identityDeviceMatrix());
                Modes::setIdentityTransforms(d);
            } else if (d.transformationChanged) {
                Modes::setIdentityTransforms(d);
            }
        } else if (entering || d.transformationChanged) {
            if (d.renderMode == D3D_MODE_3D)
                Modes::revertLastRenderer(d);
            Modes::setIdentityTransforms(d);
            d.device->SetRenderState(RS_FILLMODE, FILL_SOLID);
            d.device->SetRenderState(RS_FOGENABLE, 0);
            d.lastFogEnable = false;
            commonSetup(d, 4);
            d.setStage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
            d.setStage(0, TSS_TEXCOORDINDEX, 0);
            d.device->SetTransform(TS_TEXTURE0, identityDeviceMatrix());
        }

        if (texture) {
            const u32 filter = pointFilter ? TEXF_POINT : TEXF_LINEAR;
            d.setSampler(0, ESamplerSetting::MinFilter, filter);
            d.setSampler(0, ESamplerSetting::MagFilter, filter);
            d.setSampler(0, ESamplerSetting::MipFilter, TEXF_NONE);
        }

        const auto modulate = [&] {
            d.setStage(0, TSS_COLOROP, TOP_MODULATE);
            d.setStage(0, TSS_COLORARG1, TA_TEXTURE);
            d.setStage(0, TSS_COLORARG2, TA_DIFFUSE);
        };
        bool blending = true;
        if (texture && alphaChannel) {
            modulate();
            if (alpha) {
                d.setStage(0, TSS_ALPHAOP, TOP_MODULATE);
                d.setStage(0, TSS_ALPHAARG1, TA_TEXTURE);
                d.setStage(0, TSS_ALPHAARG2, TA_DIFFUSE);
            } else {
                d.setStage(0, TSS_ALPHAOP, TOP_SELECTARG1);
                d.setStage(0, TSS_ALPHAARG1, TA_TEXTURE);
            }
        } else if (texture && alpha) {
            // The colour modulates as in every other textured case, whatever
            // the previous set-up left; the alpha is the colour's alone.
            modulate();
            d.setStage(0, TSS_ALPHAOP, TOP_SELECTARG2);
            d.setStage(0, TSS_ALPHAARG2, TA_DIFFUSE);
        } else if (alpha) {
            modulate();
            d.setStage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            d.setStage(0, TSS_ALPHAARG1, TA_DIFFUSE);
        } else {
            modulate();
            d.setStage(0, TSS_ALPHAOP, TOP_DISABLE);
            blending = false;
        }
        if (blending) {
            d.device->SetRenderState(RS_ALPHABLENDENABLE, 1);
            d.device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
            d.device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
        } else {
            d.device->SetRenderState(RS_ALPHABLENDENABLE, 0);
        }
        d.renderMode = D3D_MODE_2D;
    }

    static void drawImageScaled(Driver& d, ITexture* texture, const core::recti& destination,
                                const core::recti& source, const core::recti* clip, const SColor* colors,
                                bool useAlphaChannel, bool linearFilter)
    {
        using namespace d3d9;
        if (!d.device || !texture)
            return;
        const core::size2du& size = texture->requestedSize();
        const core::size2du& target = d.renderTargetSize();
        if (!size.Width || !size.Height || !target.Width || !target.Height)
            return;
        const f32 w = static_cast<f32>(size.Width), h = static_cast<f32>(size.Height);
        f32 u0 = static_cast<f32>(source.UpperLeftCorner.X) / w, v0 = static_cast<f32>(source.UpperLeftCorner.Y) / h;
        f32 u1 = static_cast<f32>(source.LowerRightCorner.X) / w, v1 = static_cast<f32>(source.LowerRightCorner.Y) / h;
        core::recti area = destination;
        if constexpr (!Traits::hasScissor) {
            // Without a scissor the quad itself is cut to the clip, its
            // texture coordinates moving in proportion.
            if (clip && !cutToClip(area, *clip, u0, u1, v0, v1))
                return;
        }
        const f32 sx = 2.0f / static_cast<f32>(target.Width), sy = 2.0f / static_cast<f32>(target.Height);
        const f32 x0 = static_cast<f32>(area.UpperLeftCorner.X) * sx - 1.0f;
        const f32 x1 = static_cast<f32>(area.LowerRightCorner.X) * sx - 1.0f;
        const f32 y0 = 1.0f - static_cast<f32>(area.UpperLeftCorner.Y) * sy;
        const f32 y1 = 1.0f - static_cast<f32>(area.LowerRightCorner.Y) * sy;

        const SColor white(0xFFFFFFFF);
        const SColor c[4] = {colors ? colors[0] : white, colors ? colors[1] : white, colors ? colors[2] : white,
                             colors ? colors[3] : white};
        const bool alpha = translucent(c[0]) || translucent(c[1]) || translucent(c[2]) || translucent(c[3]);

        apply2DStates(d, alpha, true, useAlphaChannel, !linearFilter);
        // A texture of another driver draws nothing.
        if (!d.bindTexture(0, texture) || !d.selectVertexFormat(EVT_STANDARD))
            return;
        const bool projected = begin2DProjection(d);
        bool scissor = false;
        if constexpr (Traits::hasScissor) {
            if (clip) {
                d.device->SetRenderState(RS_SCISSORTESTENABLE, 1);
                SRect r;
                r.left = clip->UpperLeftCorner.X;
                r.top = clip->UpperLeftCorner.Y;
                r.right = clip->LowerRightCorner.X;
                r.bottom = clip->LowerRightCorner.Y;
                d.device->SetScissorRect(r);
                scissor = true;
            }
        }
        const S3DVertex v[4] = {vertex2D(x0, y0, c[0], u0, v0), vertex2D(x1, y0, c[3], u1, v0),
                                vertex2D(x1, y1, c[2], u1, v1), vertex2D(x0, y1, c[1], u0, v1)};
        d.device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, quadIndices, FMT_INDEX16, v, sizeof(S3DVertex));
        if (scissor)
            d.device->SetRenderState(RS_SCISSORTESTENABLE, 0);
        end2DProjection(d, projected);
    }

    static void drawImage(Driver& d, ITexture* texture, const core::position2di& position, const core::recti& source,
                          const core::recti* clip, SColor color, bool useAlphaChannel, bool linearFilter)
    {
        using namespace d3d9;
        if (!d.device || !texture)
            return;
        if (source.LowerRightCorner.X < source.UpperLeftCorner.X
            || source.LowerRightCorner.Y < source.UpperLeftCorner.Y)
            return;
        const core::size2du& size = texture->requestedSize();
        const core::size2du& target = d.renderTargetSize();
        if (!size.Width || !size.Height || !target.Width || !target.Height)
            return;
        if (!d.bindTexture(0, texture))
            return;

        // 64 bits: positions and sizes come from callers as any int.
        s64 x = position.X, y = position.Y;
        s64 sx = source.UpperLeftCorner.X, sy = source.UpperLeftCorner.Y;
        s64 width = static_cast<s64>(source.LowerRightCorner.X) - source.UpperLeftCorner.X;
        s64 height = static_cast<s64>(source.LowerRightCorner.Y) - source.UpperLeftCorner.Y;
        if (clip) {
            if (!clipSpan(x, width, sx, clip->UpperLeftCorner.X, clip->LowerRightCorner.X)
                || !clipSpan(y, height, sy, clip->UpperLeftCorner.Y, clip->LowerRightCorner.Y))
                return;
        }
        if (!clipSpan(x, width, sx, 0, target.Width) || !clipSpan(y, height, sy, 0, target.Height))
            return;

        const f32 tw = static_cast<f32>(size.Width), th = static_cast<f32>(size.Height);
        const f32 u0 = (static_cast<f32>(sx) + 0.5f) / tw, v0 = (static_cast<f32>(sy) + 0.5f) / th;
        const f32 u1 = (static_cast<f32>(sx + width) + 0.5f) / tw, v1 = (static_cast<f32>(sy + height) + 0.5f) / th;

        s32 x0 = static_cast<s32>(x), y0 = static_cast<s32>(y);
        s32 x1 = static_cast<s32>(x + width), y1 = static_cast<s32>(y + height);
        if (Traits::hasScale2DToViewport && d.Scale2DToViewport) {
            const s32 vw = d.ViewPort.LowerRightCorner.X - d.ViewPort.UpperLeftCorner.X;
            const s32 vh = d.ViewPort.LowerRightCorner.Y - d.ViewPort.UpperLeftCorner.Y;
            // No viewport to scale to: nothing would show.
            if (vw <= 0 || vh <= 0)
                return;
            const f32 fx = static_cast<f32>(d.ScreenSize.Width) / static_cast<f32>(vw);
            const f32 fy = static_cast<f32>(d.ScreenSize.Height) / static_cast<f32>(vh);
            x0 = static_cast<s32>(static_cast<f32>(x0) * fx);
            x1 = static_cast<s32>(static_cast<f32>(x1) * fx);
            y0 = static_cast<s32>(static_cast<f32>(y0) * fy);
            y1 = static_cast<s32>(static_cast<f32>(y1) * fy);
        }

        apply2DStates(d, translucent(color), true, useAlphaChannel, !linearFilter);
        if (!d.selectVertexFormat(EVT_STANDARD))
            return;
        const bool projected = begin2DProjection(d);
        const f32 cx0 = clipX(d, x0), cx1 = clipX(d, x1), cy0 = clipY(d, y0), cy1 = clipY(d, y1);
        const S3DVertex v[4] = {vertex2D(cx0, cy0, color, u0, v0), vertex2D(cx1, cy0, color, u1, v0),
                                vertex2D(cx1, cy1, color, u1, v1), vertex2D(cx0, cy1, color, u0, v1)};
        d.device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, quadIndices, FMT_INDEX16, v, sizeof(S3DVertex));
        end2DProjection(d, projected);
    }

    static void drawRect(Driver& d, const core::recti& area, SColor upperLeft, SColor upperRight, SColor lowerLeft,
                         SColor lowerRight, const core::recti* clip)
    {
        using namespace d3d9;
        if (!d.device)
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
        apply2DStates(d, alpha, false, false, true);
        const f32 x0 = clipX(d, r.UpperLeftCorner.X), x1 = clipX(d, r.LowerRightCorner.X);
        const f32 y0 = clipY(d, r.UpperLeftCorner.Y), y1 = clipY(d, r.LowerRightCorner.Y);
        const S3DVertex v[4] = {vertex2D(x0, y0, upperLeft), vertex2D(x1, y0, upperRight),
                                vertex2D(x1, y1, lowerRight), vertex2D(x0, y1, lowerLeft)};
        drawUntextured(d, PT_TRIANGLELIST, 2, v, quadIndices, 4);
    }

    static void drawLine2D(Driver& d, const core::position2di& start, const core::position2di& end, SColor color)
    {
        if (!d.device)
            return;
        apply2DStates(d, translucent(color), false, false, true);
        const S3DVertex v[2] = {vertex2D(clipX(d, start.X), clipY(d, start.Y), color),
                                vertex2D(clipX(d, end.X), clipY(d, end.Y), color)};
        drawUntextured(d, d3d9::PT_LINELIST, 1, v, nullptr, 2);
    }

    // One list for every line.
    static void drawLines2D(Driver& d, const core::position2di* points, u32 pairCount, SColor color)
    {
        if (!d.device || !points || !pairCount || !d.primitiveCountAllowed(pairCount))
            return;
        apply2DStates(d, translucent(color), false, false, true);
        std::vector<S3DVertex> v;
        v.reserve(static_cast<size_t>(pairCount) * 2);
        for (u32 i = 0; i < pairCount * 2; ++i)
            v.push_back(vertex2D(clipX(d, points[i].X), clipY(d, points[i].Y), color));
        drawUntextured(d, d3d9::PT_LINELIST, pairCount, v.data(), nullptr, pairCount * 2);
    }

    static void plotPixel(Driver& d, const core::position2di& position, SColor color)
    {
        if (!d.device)
            return;
        const core::size2du& target = d.renderTargetSize();
        // Unsigned: a negative position is far past the edge.
        if (static_cast<u32>(position.X) > target.Width || static_cast<u32>(position.Y) > target.Height)
            return;
        apply2DStates(d, translucent(color), false, false, true);
        d.bindTexture(0, nullptr);
        if (!d.selectVertexFormat(EVT_STANDARD))
            return;
        // Pixels always map by the scaled halves, and never through the 2D
        // projection.
        const S3DVertex v = vertex2D(SScaledClipMapping::x(position.X, target.Width),
                                     SScaledClipMapping::y(position.Y, target.Height), color);
        d.device->DrawPrimitiveUP(d3d9::PT_POINTLIST, 1, &v, sizeof(S3DVertex));
    }

private:
    static f32 clipX(const Driver& d, s32 x) { return Traits::ClipMapping::x(x, d.renderTargetSize().Width); }
    static f32 clipY(const Driver& d, s32 y) { return Traits::ClipMapping::y(y, d.renderTargetSize().Height); }

    // What both set-ups do: no depth, lights or stencil, stages above 0
    // off, counter-clockwise culling, wrapped addressing on `wrapStages`.
    static void commonSetup(Driver& d, u32 wrapStages)
    {
        using namespace d3d9;
        d.device->SetRenderState(RS_ZENABLE, ZB_FALSE);
        d.device->SetRenderState(RS_LIGHTING, 0);
        for (u32 s = 1; s < 4; ++s) {
            d.setStage(s, TSS_COLOROP, TOP_DISABLE);
            d.setStage(s, TSS_ALPHAOP, TOP_DISABLE);
        }
        d.device->SetRenderState(RS_STENCILENABLE, 0);
        d.device->SetRenderState(RS_CULLMODE, CULL_CCW);
        for (u32 s = 0; s < wrapStages; ++s) {
            d.setSampler(s, ESamplerSetting::AddressU, TADDRESS_WRAP);
            d.setSampler(s, ESamplerSetting::AddressV, TADDRESS_WRAP);
        }
    }

    // One axis of an image cut to [low, high): the start, the length and the
    // source start move together; false when less than a pixel is left.
    static bool clipSpan(s64& at, s64& length, s64& sourceAt, s64 low, s64 high)
    {
        if (at < low) {
            const s64 cut = low - at;
            length -= cut;
            sourceAt += cut;
            at = low;
        }
        if (length < 1)
            return false;
        if (at + length > high)
            length = high - at;
        return length >= 1;
    }

    // The destination cut to the clip rectangle, the texture coordinates
    // moved by the same fractions; false when nothing is left. A mirrored
    // destination (right before left, or bottom above top) stays mirrored.
    static bool cutToClip(core::recti& area, const core::recti& clip, f32& u0, f32& u1, f32& v0, f32& v1)
    {
        s32 x0 = area.UpperLeftCorner.X, x1 = area.LowerRightCorner.X;
        s32 y0 = area.UpperLeftCorner.Y, y1 = area.LowerRightCorner.Y;
        if (!cutAxis(x0, x1, clip.UpperLeftCorner.X, clip.LowerRightCorner.X, u0, u1)
            || !cutAxis(y0, y1, clip.UpperLeftCorner.Y, clip.LowerRightCorner.Y, v0, v1))
            return false;
        area = core::recti(x0, y0, x1, y1);
        return true;
    }

    // One axis of that: the ends `a` and `b`, in either order, cut to
    // [low, high], `ta` and `tb` moving in proportion.
    static bool cutAxis(s32& a, s32& b, s32 low, s32 high, f32& ta, f32& tb)
    {
        const s64 from = std::max<s64>(std::min(a, b), low), to = std::min<s64>(std::max(a, b), high);
        if (to <= from)
            return false;
        const s64 na = std::clamp<s64>(a, from, to), nb = std::clamp<s64>(b, from, to);
        // Not zero: a and b differ, or nothing would be left.
        const f32 span = static_cast<f32>(static_cast<s64>(b) - a), dt = tb - ta;
        ta += static_cast<f32>(na - a) / span * dt;
        tb -= static_cast<f32>(b - nb) / span * dt;
        a = static_cast<s32>(na);
        b = static_cast<s32>(nb);
        return true;
    }

    // PROJECTION becomes the 2D projection when one is set; true then.
    static bool begin2DProjection(Driver& d)
    {
        if constexpr (Traits::has2DProjection) {
            if (d.Use2DProjection) {
                d.device->SetTransform(d3d9::TS_PROJECTION, deviceMatrix(d.Projection2D));
                return true;
            }
        }
        return false;
    }

    static void end2DProjection(Driver& d, bool used)
    {
        if (used)
            d.device->SetTransform(d3d9::TS_PROJECTION, identityDeviceMatrix());
    }

    // Stage 0 emptied, standard vertices, the 2D projection around the draw.
    static void drawUntextured(Driver& d, d3d9::EPrimitiveType type, u32 primitives, const S3DVertex* vertices,
                               const u16* indices, u32 vertexCount)
    {
        d.bindTexture(0, nullptr);
        if (!d.selectVertexFormat(EVT_STANDARD))
            return;
        const bool projected = begin2DProjection(d);
        if (indices)
            d.device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitives, indices, d3d9::FMT_INDEX16, vertices,
                                             sizeof(S3DVertex));
        else
            d.device->DrawPrimitiveUP(type, primitives, vertices, sizeof(S3DVertex));
        end2DProjection(d, projected);
    }
};

} // namespace ulx::video
