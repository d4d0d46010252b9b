/*
 * Marks shadowed pixels by counting volume faces in the stencil buffer, then blends colour over
 * the pixels whose count is not zero. Volumes have to be drawn before the fill, because their
 * state setup turns on the stencil test that the fill relies on. Both steps go through a state
 * helper that compares the driver's render mode with the one it needs, sends the states that
 * differ and records the new mode last. A run of volumes with unchanged transforms therefore pays
 * for the full setup once.
 */
#pragma once
// Stencil shadows both Direct3D drivers draw the same way: each volume twice
// with opposite culling and saturating counters, then a screen quad shading
// where the stencil counted. `Driver` is CD3D9Driver or CD3D8Driver (each
// befriends the template); it gives its device, the fields of its
// render-mode switch and setStage, bindTexture, selectVertexFormat and
// selectPositionFormat (positions only, which also forgets the vertex type).

#include "platform/d3d9/D3D9Types.h"
#include "video/d3d9/D3D2DDrawing.h"
#include "video/d3d9/D3DRenderModes.h"

namespace ulx::video {

template <class Driver>
struct TD3DStencilShadows
{
    using Modes = TD3DRenderModes<Driver>;

    // The guards come before any state is sent, so a refused volume leaves the device and the
    // render mode as they were. The triangles go through the scene's own transforms.
    static void drawShadowVolume(Driver& d, const core::vector3df* triangles, s32 count, bool zFail)
    {
        using namespace d3d9;
        if (!d.device || !d.stencilBuffer || !triangles || count < 3)
            return;
        // Whole triangles only: a count of 7 gives 2 primitives and the last vertex is ignored.
        const u32 primitives = static_cast<u32>(count) / 3;
        if (!d.primitiveCountAllowed(primitives))
            return;
        applyVolumeStates(d, zFail);
        const u32 stride = sizeof(core::vector3df);
        if (zFail) {
            // Counts where the volume lies behind the scene: faces left by CULL_CW add one where
            // the depth test fails, then the opposite faces take one away. Adding has to come
            // first because the counters saturate: from 0, a decrement stays at 0 and the
            // increment after it would leave a false 1.
            d.device->SetRenderState(RS_CULLMODE, CULL_CW);
            d.device->SetRenderState(RS_STENCILZFAIL, STENCILOP_INCRSAT);
            d.device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
            d.device->SetRenderState(RS_CULLMODE, CULL_CCW);
            d.device->SetRenderState(RS_STENCILZFAIL, STENCILOP_DECRSAT);
            d.device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
        } else {
            // Counts where the volume lies in front of the scene, so the culling order is reversed
            // and the depth-pass operation does the counting. The increment again goes first.
            d.device->SetRenderState(RS_CULLMODE, CULL_CCW);
            d.device->SetRenderState(RS_STENCILPASS, STENCILOP_INCRSAT);
            d.device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
            d.device->SetRenderState(RS_CULLMODE, CULL_CW);
            d.device->SetRenderState(RS_STENCILPASS, STENCILOP_DECRSAT);
            d.device->DrawPrimitiveUP(PT_TRIANGLELIST, primitives, triangles, stride);
        }
    }

    static void fillStencilShadow(Driver& d, bool clearStencil, SColor upperLeft, SColor upperRight,
                                  SColor lowerLeft, SColor lowerRight)
    {
        using namespace d3d9;
        if (!d.device || !d.stencilBuffer)
            return;
        // One translucent corner is enough to blend the whole quad.
        const bool alpha =
            translucent(upperLeft) || translucent(upperRight) || translucent(lowerLeft) || translucent(lowerRight);
        applyFillStates(d, alpha);
        d.bindTexture(0, nullptr);
        if (!d.selectVertexFormat(EVT_STANDARD))
            return;
        const S3DVertex v[4] = {vertex2D(1.0f, 1.0f, upperLeft), vertex2D(1.0f, -1.0f, upperRight),
                                vertex2D(-1.0f, 1.0f, lowerLeft), vertex2D(-1.0f, -1.0f, lowerRight)};
        // Both triangles run clockwise on screen, so they survive the CULL_CCW set by the fill
        // states. Under identity transforms the corners at -1 and 1 span the whole viewport.
        const u16 indices[6] = {0, 1, 2, 1, 3, 2};
        d.device->DrawIndexedPrimitiveUP(PT_TRIANGLELIST, 0, 4, 2, indices, FMT_INDEX16, v, sizeof(S3DVertex));
        // Only the stencil is cleared, back to 0, so the next light's volumes start counting
        // afresh; the depth value passed here is unused.
        if (clearStencil)
            d.device->Clear(0, nullptr, CLEAR_STENCIL, 0, 1.0f, 0);
    }

private:
    // Common states are sent on entry or after a transform change; the states particular to one
    // counting method are sent when that method was not the last mode.
    static void applyVolumeStates(Driver& d, bool zFail)
    {
        using namespace d3d9;
        // Going from one counting method to the other stays in shadow, so it skips the common
        // setup below.
        const bool inShadow = d.renderMode == D3D_MODE_SHADOW_ZFAIL || d.renderMode == D3D_MODE_SHADOW_ZPASS;
        if (!inShadow || d.transformationChanged) {
            Modes::sendSceneTransforms(d);
            d.transformationChanged = false;
            for (u32 s = 0; s < 4; ++s)
                d.bindTexture(s, nullptr);
            for (u32 s = 0; s < 4; ++s) {
                d.setStage(s, TSS_COLOROP, TOP_DISABLE);
                d.setStage(s, TSS_ALPHAOP, TOP_DISABLE);
            }
            d.selectPositionFormat();
            // Volumes must not write depth, or the first pass would change the depth tests of the
            // second and of later volumes.
            d.device->SetRenderState(RS_ZWRITEENABLE, 0);
            d.device->SetRenderState(RS_STENCILENABLE, 1);
            d.device->SetRenderState(RS_SHADEMODE, SHADE_FLAT);
            // The renderer whose states the device holds is the last applied.
            if (d.renderMode == D3D_MODE_3D)
                Modes::revertLastRenderer(d);
        }
        const auto tail = [&](u32 reference) {
            d.device->SetRenderState(RS_STENCILREF, reference);
            d.device->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
            d.device->SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
            d.device->SetRenderState(RS_ALPHABLENDENABLE, 1);
            // Zero times the source plus one times the destination leaves the colour buffer
            // untouched; only the stencil changes.
            d.device->SetRenderState(RS_SRCBLEND, BLEND_ZERO);
            d.device->SetRenderState(RS_DESTBLEND, BLEND_ONE);
        };
        // The depth-fail operation must go back to KEEP here, since an earlier depth-fail volume
        // leaves it decrementing. With CMP_ALWAYS the reference value does not affect the
        // counting.
        if (!zFail && d.renderMode != D3D_MODE_SHADOW_ZPASS) {
            d.device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
            d.device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
            d.device->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
            tail(1);
        } else if (zFail && d.renderMode != D3D_MODE_SHADOW_ZFAIL) {
            d.device->SetRenderState(RS_STENCILFUNC, CMP_ALWAYS);
            d.device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
            d.device->SetRenderState(RS_STENCILFAIL, STENCILOP_KEEP);
            // An earlier depth-pass volume leaves this operation decrementing, which would spoil
            // the depth-fail count.
            d.device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            tail(0);
        }
        // Set last, because the tests above need the mode that was active before.
        d.renderMode = zFail ? D3D_MODE_SHADOW_ZFAIL : D3D_MODE_SHADOW_ZPASS;
    }

    static void applyFillStates(Driver& d, bool alpha)
    {
        using namespace d3d9;
        const bool entering = d.renderMode != D3D_MODE_SHADOW_FILL || d.transformationChanged;
        if (entering) {
            // This also clears transformationChanged, although the device no longer holds the
            // scene's matrices. The next volume or 3D draw sends them again because the render
            // mode differs.
            Modes::setIdentityTransforms(d);
            d.device->SetRenderState(RS_ZENABLE, ZB_FALSE);
            d.device->SetRenderState(RS_LIGHTING, 0);
            d.device->SetRenderState(RS_FOGENABLE, 0);
            // Keeps the driver's remembered fog state in step with the device.
            d.lastFogEnable = false;
            for (u32 s = 1; s < 4; ++s) {
                d.setStage(s, TSS_COLOROP, TOP_DISABLE);
                d.setStage(s, TSS_ALPHAOP, TOP_DISABLE);
            }
            d.device->SetRenderState(RS_STENCILREF, 1);
            // The reference is compared with the stored count: 1 <= 0 fails and leaves a lit pixel
            // alone, while 1 <= 2 passes and shades it.
            d.device->SetRenderState(RS_STENCILFUNC, CMP_LESSEQUAL);
            d.device->SetRenderState(RS_STENCILPASS, STENCILOP_KEEP);
            d.device->SetRenderState(RS_STENCILZFAIL, STENCILOP_KEEP);
            d.device->SetRenderState(RS_STENCILMASK, 0xFFFFFFFFu);
            d.device->SetRenderState(RS_STENCILWRITEMASK, 0xFFFFFFFFu);
            d.device->SetRenderState(RS_CULLMODE, CULL_CCW);
            d.setStage(0, TSS_COLOROP, TOP_MODULATE);
            d.setStage(0, TSS_COLORARG1, TA_TEXTURE);
            d.setStage(0, TSS_COLORARG2, TA_DIFFUSE);
        }
        // A second fill with other colours must not keep the first one's
        // blending.
        if (entering || alpha != d.lastShadowFillAlpha) {
            if (alpha) {
                d.setStage(0, TSS_ALPHAOP, TOP_SELECTARG1);
                d.setStage(0, TSS_ALPHAARG1, TA_DIFFUSE);
                d.device->SetRenderState(RS_ALPHABLENDENABLE, 1);
                // A vertex alpha of 51 gives 51/255 = 0.2 of the shadow colour and 0.8 of the
                // scene.
                d.device->SetRenderState(RS_SRCBLEND, BLEND_SRCALPHA);
                d.device->SetRenderState(RS_DESTBLEND, BLEND_INVSRCALPHA);
            } else {
                d.setStage(0, TSS_ALPHAOP, TOP_DISABLE);
                d.device->SetRenderState(RS_ALPHABLENDENABLE, 0);
            }
            d.lastShadowFillAlpha = alpha;
        }
        d.renderMode = D3D_MODE_SHADOW_FILL;
    }
};

} // namespace ulx::video
