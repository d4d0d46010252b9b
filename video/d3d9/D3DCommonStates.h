#pragma once
// The states every material shares, set by both Direct3D drivers from a new
// and a last material. `Device` is a Direct3D 9 or a Direct3D 8 device; the
// sampler settings go through `setSampler`, since Direct3D 8 has them as
// texture-stage states.

#include "platform/d3d9/D3D9Types.h"
#include "video/SMaterial.h"

#include <bit>
#include <cmath>

namespace ulx::video {

enum class ESamplerSetting { AddressU, AddressV, MagFilter, MinFilter, MipFilter };

// What differs between the drivers, and the driver fields the states keep.
struct SCommonStateContext
{
    // Direct3D 9: inversion of depth; null where it is not supported, and
    // then the depth states follow only a change of the depth mode.
    bool* lastInvertDepth = nullptr;
    bool invertDepth = false;
    bool invertCulling = false;
    bool& lastInvertCulling;
    bool& lastFogEnable;
    bool fogOverrideOn = false;
    bool fogOverrideValue = false;
    // Direct3D 9 keeps the override's fog off the normal and parallax maps.
    bool fogOverrideSparesShaderMaps = true;
    // Direct3D 8 also switches normalisation with the specular highlight.
    bool shininessNormalizes = false;
    bool allowZWriteOnTransparent = false;
    u32 textureUnits = 0;
    u32 textureFilterCaps = 0;
};

inline d3d9::SColorValue materialColourValue(SColor c)
{
    return {c.red() / 255.0f, c.green() / 255.0f, c.blue() / 255.0f, c.alpha() / 255.0f};
}

inline u32 deviceAddressMode(ETextureWrap wrap)
{
    using namespace d3d9;
    switch (wrap) {
    case ETW_CLAMP:
    case ETW_CLAMP_TO_EDGE: return TADDRESS_CLAMP;
    case ETW_CLAMP_TO_BORDER: return TADDRESS_BORDER;
    case ETW_MIRROR: return TADDRESS_MIRROR;
    default: return TADDRESS_WRAP;
    }
}

// Types that never write depth unless the scene allows it: the transparent
// ones that blend.
inline bool transparentForDepth(s32 type)
{
    return type == EMT_TRANS_ADD || type == EMT_TRANS_ALPHACH || type == EMT_TRANS_VERTEX_ALPHA
           || type == EMT_TRANS_REFLECTION_2LAYER || type == EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL;
}

template <class Device, class SetSampler>
void applyMaterialCommonStates(Device* device, const SMaterial& m, const SMaterial& last, bool reset,
                               SCommonStateContext& c, SetSampler setSampler)
{
    using namespace d3d9;
    // 1. Colours.
    if (reset || m.Ambient != last.Ambient || m.Diffuse != last.Diffuse || m.Emissive != last.Emissive
        || m.Specular != last.Specular || m.Shininess != last.Shininess) {
        d3d9::SMaterial d;
        d.diffuse = materialColourValue(m.Diffuse);
        d.ambient = materialColourValue(m.Ambient);
        d.specular = materialColourValue(m.Specular);
        d.emissive = materialColourValue(m.Emissive);
        d.power = m.Shininess;
        device->SetMaterial(d);
    }
    // 2. Fill mode.
    if (reset || m.Wireframe != last.Wireframe || m.DrawAsPoints != last.DrawAsPoints)
        device->SetRenderState(RS_FILLMODE, m.Wireframe ? FILL_WIREFRAME : m.DrawAsPoints ? FILL_POINT : FILL_SOLID);
    // 3. Shading.
    if (reset || m.GouraudShading != last.GouraudShading)
        device->SetRenderState(RS_SHADEMODE, m.GouraudShading ? SHADE_GOURAUD : SHADE_FLAT);
    // 4. Lighting.
    if (reset || m.Lighting != last.Lighting)
        device->SetRenderState(RS_LIGHTING, m.Lighting ? 1 : 0);
    // 5. Depth test.
    const bool inversionChanged = c.lastInvertDepth && c.invertDepth != *c.lastInvertDepth;
    if (reset || m.ZBuffer != last.ZBuffer || inversionChanged) {
        const bool invert = c.lastInvertDepth && c.invertDepth;
        if (c.lastInvertDepth)
            *c.lastInvertDepth = c.invertDepth;
        switch (m.ZBuffer) {
        case EZB_NO_DEPTH_TEST: device->SetRenderState(RS_ZENABLE, ZB_FALSE); break;
        case EZB_LESS_EQUAL:
            device->SetRenderState(RS_ZENABLE, ZB_TRUE);
            device->SetRenderState(RS_ZFUNC, invert ? CMP_GREATEREQUAL : CMP_LESSEQUAL);
            break;
        case EZB_EQUAL:
            device->SetRenderState(RS_ZENABLE, ZB_TRUE);
            device->SetRenderState(RS_ZFUNC, CMP_EQUAL);
            break;
        default: break;
        }
    }
    // 6. Depth writes, on every call.
    const bool writes = m.ZWriteEnable && (c.allowZWriteOnTransparent || !transparentForDepth(m.Type));
    device->SetRenderState(RS_ZWRITEENABLE, writes ? 1 : 0);
    // 7. Culling.
    if (reset || m.FrontfaceCulling != last.FrontfaceCulling || m.BackfaceCulling != last.BackfaceCulling
        || c.invertCulling != c.lastInvertCulling) {
        c.lastInvertCulling = c.invertCulling;
        u32 cull = CULL_NONE;
        if (m.FrontfaceCulling)
            cull = c.invertCulling ? CULL_CCW : CULL_CW;
        else if (m.BackfaceCulling)
            cull = c.invertCulling ? CULL_CW : CULL_CCW;
        device->SetRenderState(RS_CULLMODE, cull);
    }
    // 8. Fog. Both ways compare with what the device holds, so switching the
    // override on or off never leaves the other way's fog behind.
    bool fog = m.FogEnable;
    if (c.fogOverrideOn)
        fog = c.fogOverrideValue
              && !(c.fogOverrideSparesShaderMaps && m.Type >= EMT_NORMALMAP_SOLID
                   && m.Type <= EMT_PARALLAXMAP_TRANS_VERTEXALPHA);
    if (reset || fog != c.lastFogEnable) {
        device->SetRenderState(RS_FOGENABLE, fog ? 1 : 0);
        c.lastFogEnable = fog;
    }
    // 9. Specular.
    if (reset || std::fabs(m.Shininess - last.Shininess) > 1e-6f) {
        device->SetRenderState(RS_SPECULARENABLE, m.Shininess != 0.0f ? 1 : 0);
        if (c.shininessNormalizes)
            device->SetRenderState(RS_NORMALIZENORMALS, m.Shininess != 0.0f ? 1 : 0);
        device->SetRenderState(RS_SPECULARMATERIALSOURCE, MCS_MATERIAL);
    }
    // 10. Normalisation.
    if (reset || m.NormalizeNormals != last.NormalizeNormals)
        device->SetRenderState(RS_NORMALIZENORMALS, m.NormalizeNormals ? 1 : 0);
    // 11. Point size.
    if (reset || m.StrokeWidth != last.StrokeWidth)
        device->SetRenderState(RS_POINTSIZE, std::bit_cast<u32>(m.StrokeWidth));
    // 12. Addressing and filtering per layer.
    using S = ESamplerSetting;
    for (u32 i = 0; i < c.textureUnits && i < materialLayerCount; ++i) {
        const SMaterialLayer& l = m.Layers[i];
        const SMaterialLayer& p = last.Layers[i];
        if (reset || l.TextureWrap != p.TextureWrap) {
            setSampler(i, S::AddressU, deviceAddressMode(l.TextureWrap));
            setSampler(i, S::AddressV, deviceAddressMode(l.TextureWrap));
        }
        if (reset || l.BilinearFilter != p.BilinearFilter || l.TrilinearFilter != p.TrilinearFilter
            || l.AnisotropicFilter != p.AnisotropicFilter) {
            if (l.BilinearFilter || l.TrilinearFilter || l.AnisotropicFilter) {
                const bool aniso = l.AnisotropicFilter != 0;
                setSampler(i, S::MagFilter,
                           aniso && (c.textureFilterCaps & PTFILTERCAPS_MAGFANISOTROPIC) ? TEXF_ANISOTROPIC
                                                                                        : TEXF_LINEAR);
                setSampler(i, S::MinFilter,
                           aniso && (c.textureFilterCaps & PTFILTERCAPS_MINFANISOTROPIC) ? TEXF_ANISOTROPIC
                                                                                        : TEXF_LINEAR);
                setSampler(i, S::MipFilter, l.TrilinearFilter ? TEXF_LINEAR : TEXF_POINT);
            } else {
                setSampler(i, S::MinFilter, TEXF_POINT);
                setSampler(i, S::MipFilter, TEXF_NONE);
                setSampler(i, S::MagFilter, TEXF_POINT);
            }
        }
    }
}

// Points and point sprites: the material's stroke width as a fixed size,
// switched off again after `draw` has drawn the point list.
template <class Device, class Draw>
void drawPointList(Device* device, f32 size, bool sprites, Draw draw)
{
    using namespace d3d9;
    if (sprites)
        device->SetRenderState(RS_POINTSPRITEENABLE, 1);
    device->SetRenderState(RS_POINTSCALEENABLE, 1);
    device->SetRenderState(RS_POINTSIZE, std::bit_cast<u32>(size));
    device->SetRenderState(RS_POINTSCALE_C, std::bit_cast<u32>(1.0f));
    device->SetRenderState(RS_POINTSIZE_MIN, std::bit_cast<u32>(0.0f));
    device->SetRenderState(RS_POINTSCALE_A, std::bit_cast<u32>(0.0f));
    device->SetRenderState(RS_POINTSCALE_B, std::bit_cast<u32>(0.0f));
    draw(PT_POINTLIST);
    device->SetRenderState(RS_POINTSCALEENABLE, 0);
    if (sprites)
        device->SetRenderState(RS_POINTSPRITEENABLE, 0);
}

// The closing line of a line loop: the vertices the first and the last
// index entries name.
template <class Index>
void closingLineIndices(const void* indices, u32 primitiveCount, Index out[2])
{
    const Index* list = static_cast<const Index*>(indices);
    out[0] = list[0];
    out[1] = list[primitiveCount];
}

} // namespace ulx::video
