#pragma once
// The render-mode switch both Direct3D drivers share: 2D, the shadow modes
// and 3D each set their own states, so a change of mode forces the next
// mode's states to be applied in full. `Driver` is CD3D9Driver or
// CD3D8Driver (each befriends the template).

#include "platform/d3d9/D3D9Types.h"
#include "video/IMaterialRenderer.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

namespace ulx::video {

enum ED3DRenderMode : s32
{
    D3D_MODE_NONE = 0,
    D3D_MODE_2D = 1,
    D3D_MODE_3D = 2,
    D3D_MODE_SHADOW_FILL = 3,
    D3D_MODE_SHADOW_ZFAIL = 4,
    D3D_MODE_SHADOW_ZPASS = 5
};

inline d3d9::SMatrix deviceMatrix(const core::matrix4& m)
{
    d3d9::SMatrix out;
    for (u32 i = 0; i < 16; ++i)
        out.m[i] = m[i];
    return out;
}

inline d3d9::SMatrix identityDeviceMatrix() { return deviceMatrix(core::matrix4()); }

template <class Driver>
struct TD3DRenderModes
{
    // Enters 3D and applies the current material; false when its renderer
    // refuses the draw.
    static bool apply3DStates(Driver& d)
    {
        if (!d.device)
            return false;
        const bool was3D = d.renderMode == D3D_MODE_3D;
        if (!was3D) {
            sendSceneTransforms(d);
            d.device->SetRenderState(d3d9::RS_STENCILENABLE, 0);
            d.resetRenderStates = true;
        }
        const u32 rendererCount = d.MaterialRenderers.size();
        const auto valid = [&](s32 type) { return type >= 0 && static_cast<u32>(type) < rendererCount; };
        if (d.resetRenderStates || d.material != d.lastMaterial) {
            if (was3D && d.lastMaterial.Type != d.material.Type && valid(d.lastMaterial.Type))
                d.MaterialRenderers[d.lastMaterial.Type].Renderer->revertMaterialStates();
            if (valid(d.material.Type))
                d.MaterialRenderers[d.material.Type].Renderer->applyMaterialStates(d.material, d.lastMaterial,
                                                                                   d.resetRenderStates, &d);
        }
        bool result = true;
        if (valid(d.material.Type))
            result = d.MaterialRenderers[d.material.Type].Renderer->prepareDraw(
                &d, static_cast<EVertexType>(d.lastVertexType));
        d.lastMaterial = d.material;
        d.resetRenderStates = false;
        d.renderMode = D3D_MODE_3D;
        return result;
    }

    // VIEW, WORLD and PROJECTION as the engine holds them.
    static void sendSceneTransforms(Driver& d)
    {
        d.device->SetTransform(d3d9::TS_VIEW, deviceMatrix(d.matrices[ETS_VIEW]));
        d.device->SetTransform(d3d9::TS_WORLD, deviceMatrix(d.matrices[ETS_WORLD]));
        d.device->SetTransform(d3d9::TS_PROJECTION, deviceMatrix(d.matrices[ETS_PROJECTION]));
    }

    static void setIdentityTransforms(Driver& d)
    {
        const d3d9::SMatrix m = identityDeviceMatrix();
        d.device->SetTransform(d3d9::TS_VIEW, m);
        d.device->SetTransform(d3d9::TS_WORLD, m);
        d.device->SetTransform(d3d9::TS_PROJECTION, m);
        d.transformationChanged = false;
    }

    // The renderer of the material applied last takes its states back.
    static void revertLastRenderer(Driver& d)
    {
        if (d.lastMaterial.Type >= 0)
            if (IMaterialRenderer* r = d.materialRendererAt(static_cast<u32>(d.lastMaterial.Type)))
                r->revertMaterialStates();
    }
};

} // namespace ulx::video
