/*
 * Maps built-in material types to texture-stage, blending and alpha-test settings.
 * registerBuiltInRenderers() creates the renderers in id order; later, applyMaterialStates() asks
 * changed() whether the type's own states need writing and passes the material to
 * applyCommonStates() on every call. Since an unchanged type skips most of its setup, those states
 * must still be on the device, or `reset` must be set. Renderers that turn on generated
 * coordinates, the alpha test or the third stage undo this in revertMaterialStates(), which has to
 * run before another type's states are applied.
 */
#pragma once
// The fixed-function material renderers both Direct3D drivers register:
// each programs the texture stages, blending and alpha test of its material
// types, then hands the material to the driver's common states. `Base` is
// the driver's renderer base; it gives stage(), render(), blend(),
// alphaTest(), textureTransform() and `direct3D8`, which picks the few
// places where the Direct3D 8 driver differs.

#include "foundation/core/CMatrix4.h"
#include "platform/d3d9/D3D9Types.h"
#include "video/IMaterialRenderer.h"
#include "video/IMaterialRendererServices.h"
#include "video/SMaterial.h"

#include <cmath>
#include <initializer_list>

namespace ulx::video {

// ALPHAREF of the alpha-tested types: floor(param1 × 255), held to 0..255
// (a document may carry any float, NaN included).
inline u32 alphaReference(f32 param1)
{
    // Written as a negated comparison so that NaN, which fails every ordered comparison, also ends
    // here. With `param1 <= 0.0f` it would reach the cast below, which is undefined for NaN.
    if (!(param1 > 0.0f))
        return 0;
    // Catches infinity and large values too, so the cast below only sees products under 255.
    if (param1 >= 1.0f)
        return 255;
    // Rounds down: 0.5 gives 127.5 and so 127.
    return static_cast<u32>(std::floor(param1 * 255.0f));
}

// The packed blend word of "onetexture_blend": param1 truncated; 0 for NaN,
// negative values and values beyond 32 bits.
inline u32 blendWord(f32 param1)
{
    // The largest float below 2^32; anything else has no u32 value.
    return param1 >= 0.0f && param1 < 4294967040.0f ? static_cast<u32>(param1) : 0u;
}

} // namespace ulx::video

namespace ulx::video::fixedfunction {

using namespace d3d9;

// Decides whether a renderer must write its own states again. Renderers whose states depend on
// Param1 can pass `param1Too`, so that two materials of one type with different Param1 values are
// told apart; `reset` forces the write whatever the last material was.
inline bool changed(const SMaterial& m, const SMaterial& last, bool reset, bool param1Too = false)
{
    return reset || m.Type != last.Type || (param1Too && m.Param1 != last.Param1);
}

// Camera-space vectors to sphere-map coordinates.
inline const core::matrix4& sphereMapTextureMatrix()
{
    // Built once, on the first call, and shared by reference afterwards. It maps x and y from
    // -1..1 to 0..1 and flips y, because texture v runs downwards: u = 0.5x + 0.5 and v = 0.5 -
    // 0.5y. The vector (0, 0) lands in the middle at (0.5, 0.5), and (1, 1) at the top right
    // corner, (1, 0).
    static const core::matrix4 sphere = [] {
        core::matrix4 m;
        m[0] = 0.5f;
        m[5] = -0.5f;
        m[12] = 0.5f;
        m[13] = 0.5f;
        return m;
    }();
    return sphere;
}

// The renderers' common first stage: texture times diffuse, no alpha.
template <class Base>
class TFixedFunction : public Base
{
public:
    using Base::Base;

protected:
    // Sets only the colour half of stage 0; the caller chooses the alpha operation. `arg2` lets a
    // renderer name TA_CURRENT instead, which at stage 0 means the diffuse colour as well, since
    // no earlier stage has produced a result.
    void modulateStage0(u32 arg2 = TA_DIFFUSE)
    {
        this->stage(0, TSS_COLOROP, TOP_MODULATE);
        this->stage(0, TSS_COLORARG1, TA_TEXTURE);
        this->stage(0, TSS_COLORARG2, arg2);
    }
    // The second stage takes the sphere map of the camera-space reflection.
    void reflectionStage1()
    {
        // Multiplies the result of stage 0 by the reflection texel, so a black texel in the second
        // texture darkens the surface and a white one leaves it unchanged.
        this->stage(1, TSS_COLOROP, TOP_MODULATE);
        this->stage(1, TSS_COLORARG1, TA_TEXTURE);
        this->stage(1, TSS_COLORARG2, TA_CURRENT);
        this->textureTransform(1, sphereMapTextureMatrix());
        // The generated vector has three components; only the first two go on as texture
        // coordinates after the matrix.
        this->stage(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
        // The device computes these coordinates from the camera-space position and normal, so the
        // vertices need no second coordinate set.
        this->stage(1, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    }
    void revertReflectionStage1()
    {
        // Gives stage 1 back its own coordinate set and the default matrix. Left in place, the
        // generated coordinates or the matrix would also bend the second texture of the next
        // material that uses this stage.
        this->stage(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        this->stage(1, TSS_TEXCOORDINDEX, 1);
        this->textureTransform(1, core::matrix4());
    }
};

// One texture times the diffuse colour, opaque. Disabling the colour operation of stage 1 ends the
// stage chain there, so no later stage takes part.
template <class Base>
class TSOLID final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
        }
        // On every call: 2D drawing shares stage 1 and blending and leaves
        // them as it needs them.
        this->stage(1, TSS_COLOROP, TOP_DISABLE);
        this->blend(0, 0);
        services->applyCommonStates(m, last, reset);
    }
};

// Mixes two textures by the diffuse alpha, without multiplying by the diffuse colour. Coordinate
// index 0 on stage 1 makes both layers use the first coordinate set.
template <class Base>
class TSOLID_2_LAYER final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->stage(0, TSS_COLOROP, TOP_SELECTARG1);
            this->stage(0, TSS_COLORARG1, TA_TEXTURE);
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            this->stage(1, TSS_TEXCOORDINDEX, 0);
            // Interpolates between the stage's two colour arguments: arg1 × alpha + arg2 × (1 -
            // alpha). An alpha of 0.25 takes a quarter of the first and three quarters of the
            // second.
            this->stage(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

// Types 2 to 8: the second texture, on the second coordinates, lights the first.
template <class Base>
class TLIGHTMAP final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            // Depends on the enumerator order: the light map types that also take the diffuse
            // colour have to come at EMT_LIGHTMAP_LIGHT or after it. Those before it pass the
            // plain texture on to stage 1.
            if (m.Type >= EMT_LIGHTMAP_LIGHT) {
                this->modulateStage0();
            } else {
                this->stage(0, TSS_COLOROP, TOP_SELECTARG1);
                this->stage(0, TSS_COLORARG1, TA_TEXTURE);
            }
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            this->stage(1, TSS_TEXCOORDINDEX, 1);
            // The factor makes up for the darkening of a product: a texel of 0.5 under a light map
            // value of 0.5 gives 0.25 with MODULATE, 0.5 with MODULATE2X and 1.0 with MODULATE4X.
            u32 op = TOP_MODULATE;
            if (m.Type == EMT_LIGHTMAP_ADD)
                op = TOP_ADD;
            else if (m.Type == EMT_LIGHTMAP_M2)
                op = TOP_MODULATE2X;
            else if (m.Type == EMT_LIGHTMAP_M4)
                op = TOP_MODULATE4X;
            this->stage(1, TSS_COLOROP, op);
            this->stage(1, TSS_COLORARG1, TA_TEXTURE);
            this->stage(1, TSS_COLORARG2, TA_CURRENT);
            this->stage(1, TSS_ALPHAOP, TOP_DISABLE);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

// Adds a detail texture, on the second coordinate set, to the lit first texture.
template <class Base>
class TDETAIL_MAP final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            // Computes arg1 + arg2 - 0.5, so the detail texture can both brighten and darken: a
            // detail value of 0.5 changes nothing, 0.7 adds 0.2 and 0.3 takes 0.2 away.
            this->stage(1, TSS_COLOROP, TOP_ADDSIGNED);
            this->stage(1, TSS_COLORARG1, TA_TEXTURE);
            this->stage(1, TSS_COLORARG2, TA_CURRENT);
            this->stage(1, TSS_ALPHAOP, TOP_DISABLE);
            this->stage(1, TSS_TEXCOORDINDEX, 1);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

// Looks the only texture up by generated coordinates, so the image follows the view instead of the
// vertices' own coordinates. All the generation happens on stage 0.
template <class Base>
class TSPHERE_MAP final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            this->textureTransform(0, sphereMapTextureMatrix());
            this->stage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            // Direct3D 8 maps the environment by the camera-space normal.
            this->stage(0, TSS_TEXCOORDINDEX,
                        Base::direct3D8 ? TSS_TCI_CAMERASPACENORMAL : TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
            this->stage(1, TSS_COLOROP, TOP_DISABLE);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override
    {
        // Stage 0 is shared by the renderers here, and apart from this one they do not set its
        // coordinate index or transform. Without this step the next material's first texture would
        // still be sphere-mapped.
        this->stage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        this->stage(0, TSS_TEXCOORDINDEX, 0);
        this->textureTransform(0, core::matrix4());
    }
    // Bit n stands for stage n: the value 1 names stage 0, whose coordinates and matrix this
    // renderer takes over.
    u32 generatedTextureStages() const override { return 1u << 0; }
};

// Opaque: the first texture times diffuse, then multiplied by the second texture, which is looked
// up as a sphere map.
template <class Base>
class TREFLECTION_2_LAYER final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            this->reflectionStage1();
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override { this->revertReflectionStage1(); }
    // Bit 1, the value 2, names stage 1, the one reflectionStage1() sets up.
    u32 generatedTextureStages() const override { return 1u << 1; }
};

// Additive transparency taken from colour alone, so no alpha is computed; black texels leave the
// background as it is.
template <class Base>
class TTRANSPARENT_ADD_COLOR final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            this->stage(1, TSS_COLOROP, TOP_DISABLE);
            // Source + destination × (1 - source), per channel. 0.5 over 0.5 gives 0.75, and for
            // inputs in 0..1 the sum cannot pass 1, unlike a plain addition.
            this->blend(BLEND_ONE, BLEND_INVSRCCOLOR);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

// Types 13 and 14: the texture's alpha, tested against Param1; 13 also blends.
template <class Base>
class TAlphaChannel : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    // Renderers such as TSOLID never write this state, so a test left on would go on dropping
    // pixels of their materials.
    void revertMaterialStates() override { this->render(RS_ALPHATESTENABLE, 0); }

protected:
    // Colour is texture times diffuse, but alpha comes from the texture alone, so vertex alpha has
    // no effect on these types. Blending is left to the derived renderer.
    void alphaStages(const SMaterial& m)
    {
        this->modulateStage0(TA_CURRENT);
        this->stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
        this->stage(0, TSS_ALPHAARG1, TA_TEXTURE);
        this->stage(1, TSS_COLOROP, TOP_DISABLE);
        this->stage(1, TSS_ALPHAOP, TOP_DISABLE);
        this->alphaTest(m.Param1);
    }
};

template <class Base>
class TTRANSPARENT_ALPHA_CHANNEL final : public TAlphaChannel<Base>
{
public:
    using TAlphaChannel<Base>::TAlphaChannel;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        // Param1 is compared too, because the alpha reference is derived from it: two materials of
        // this type that differ only there still need the states written again.
        if (changed(m, last, reset, true)) {
            this->alphaStages(m);
            this->blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

// Cut-out transparency: without blending, a pixel is either drawn in full or dropped by the alpha
// test. isTransparent() is not overridden, so the base's answer stands.
template <class Base>
class TTRANSPARENT_ALPHA_CHANNEL_REF final : public TAlphaChannel<Base>
{
public:
    using TAlphaChannel<Base>::TAlphaChannel;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->alphaStages(m);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

// Alpha comes from the diffuse colour alone; the texture's alpha is ignored and no alpha test is
// set, so there is nothing to revert.
template <class Base>
class TTRANSPARENT_VERTEX_ALPHA final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            this->stage(0, TSS_ALPHAARG1, TA_DIFFUSE);
            this->stage(1, TSS_COLOROP, TOP_DISABLE);
            this->stage(1, TSS_ALPHAOP, TOP_DISABLE);
            // Source × alpha + destination × (1 - alpha): a vertex alpha of 0.25 shows a quarter
            // of the surface and three quarters of the background.
            this->blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

// The reflection renderer with blending and the alpha test added; the alpha of stage 0 is that of
// the first texture.
template <class Base>
class TTRANSPARENT_REFLECTION_2_LAYER final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->modulateStage0();
            this->stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            this->stage(0, TSS_ALPHAARG1, TA_TEXTURE);
            this->reflectionStage1();
            this->blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
            this->alphaTest(m.Param1);
        }
        services->applyCommonStates(m, last, reset);
    }
    // Two independent settings outlive a draw here, the generated coordinates of stage 1 and the
    // alpha test, and both have to go.
    void revertMaterialStates() override
    {
        this->revertReflectionStage1();
        this->render(RS_ALPHATESTENABLE, 0);
    }
    bool isTransparent() const override { return true; }
    u32 generatedTextureStages() const override { return 1u << 1; }
};

// Takes its whole blend setup from Param1: destination factor in bits 0 to 7, source factor in
// bits 8 to 15, modulation in bits 16 to 23. These 24 bits fit the precision of a float, so the
// packed word survives being stored as one.
template <class Base>
class TONETEXTURE_BLEND final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset, true)) {
            // For example 67079 is 0x10607: modulation 1, source 6 (BLEND_SRCALPHA) and
            // destination 7 (BLEND_INVSRCALPHA), which is ordinary alpha blending.
            const u32 word = blendWord(m.Param1);
            const u32 destination = word & 0xff;
            const u32 source = (word >> 8) & 0xff;
            const u32 modulation = (word >> 16) & 0xff;
            // This pair means opaque drawing and is caught before the table lookup, so the factors
            // already on the device stay as they are.
            if (source == 4 && destination == 0)
                this->render(RS_ALPHABLENDENABLE, 0);
            else {
                this->render(RS_ALPHABLENDENABLE, 1);
                this->render(RS_SRCBLEND, factor(source));
                this->render(RS_DESTBLEND, factor(destination));
            }
            this->stage(0, TSS_COLOROP, modulation == 2 ? TOP_MODULATE2X : modulation == 4 ? TOP_MODULATE4X : TOP_MODULATE);
            this->stage(0, TSS_COLORARG1, TA_TEXTURE);
            this->stage(0, TSS_COLORARG2, TA_DIFFUSE);
            // Codes 6 to 10 are the table entries of factor() that read an alpha value. With one
            // of them on either side, the texture's alpha has to be passed on; otherwise the alpha
            // stage is switched off.
            const auto alphaFactor = [](u32 f) { return f >= 6 && f <= 10; };
            if (alphaFactor(source) || alphaFactor(destination)) {
                this->stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
                this->stage(0, TSS_ALPHAARG1, TA_TEXTURE);
            } else {
                this->stage(0, TSS_ALPHAOP, TOP_DISABLE);
            }
            this->stage(1, TSS_COLOROP, TOP_DISABLE);
        }
        services->applyCommonStates(m, last, reset);
    }

private:
    static u32 factor(u32 f)
    {
        static const u32 table[] = {BLEND_ZERO,         BLEND_ONE,          BLEND_DESTCOLOR, BLEND_INVDESTCOLOR,
                                    BLEND_SRCCOLOR,     BLEND_INVSRCCOLOR,  BLEND_SRCALPHA,  BLEND_INVSRCALPHA,
                                    BLEND_DESTALPHA,    BLEND_INVDESTALPHA, BLEND_SRCALPHASAT};
        // A code is an 8-bit field and can reach 255, while the table ends at 10, so the bound
        // keeps the lookup inside the array.
        return f < sizeof(table) / sizeof(table[0]) ? table[f] : 0;
    }
};

// Alpha is the product of vertex and texture alpha: 0.5 and 0.5 give 0.25, used for blending. Both
// branches compute the same products and differ only in the order and naming of the arguments.
template <class Base>
class TTRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        // Direct3D 8 also follows a change of the alpha reference alone.
        if (changed(m, last, reset, Base::direct3D8)) {
            if (Base::direct3D8) {
                this->modulateStage0(TA_CURRENT);
                this->stage(0, TSS_ALPHAOP, TOP_MODULATE);
                this->stage(0, TSS_ALPHAARG1, TA_TEXTURE);
                this->stage(0, TSS_ALPHAARG2, TA_DIFFUSE);
            } else {
                this->modulateStage0();
                this->stage(0, TSS_ALPHAOP, TOP_MODULATE);
                this->stage(0, TSS_ALPHAARG1, TA_DIFFUSE);
                this->stage(0, TSS_ALPHAARG2, TA_TEXTURE);
            }
            this->stage(1, TSS_COLOROP, TOP_DISABLE);
            this->stage(1, TSS_ALPHAOP, TOP_DISABLE);
            this->blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
            this->alphaTest(m.Param1);
        }
        services->applyCommonStates(m, last, reset);
    }
    // The stages and blending are set again by the next type, but the alpha test is not, so it is
    // switched off here.
    void revertMaterialStates() override { this->render(RS_ALPHATESTENABLE, 0); }
    bool isTransparent() const override { return true; }
};

// Uses three stages: the first passes texture one on, the second mixes in texture two by the
// diffuse alpha, and the third multiplies the mix by the diffuse colour. Diffuse alpha 0 shows
// only the first texture and 1 only the second. The alpha steers the mix and not the blending, so
// the surface stays opaque.
template <class Base>
class TSOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND final : public TFixedFunction<Base>
{
public:
    using TFixedFunction<Base>::TFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            this->stage(0, TSS_COLOROP, TOP_SELECTARG1);
            this->stage(0, TSS_COLORARG1, TA_TEXTURE);
            this->stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            this->stage(1, TSS_TEXCOORDINDEX, 0);
            this->stage(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA);
            this->stage(1, TSS_COLORARG1, TA_TEXTURE);
            this->stage(1, TSS_COLORARG2, TA_CURRENT);
            this->stage(1, TSS_ALPHAOP, TOP_SELECTARG1);
            this->stage(1, TSS_ALPHAARG1, TA_CURRENT);
            // The lighting needs a stage of its own, because stage 1 already spends its operation
            // on the mix.
            this->stage(2, TSS_COLOROP, TOP_MODULATE);
            this->stage(2, TSS_COLORARG1, TA_CURRENT);
            this->stage(2, TSS_COLORARG2, TA_DIFFUSE);
            this->blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    // No other renderer here writes stage 2. Left on, it would multiply by diffuse once more after
    // any material that keeps stage 1 running, such as a light map.
    void revertMaterialStates() override { this->stage(2, TSS_COLOROP, TOP_DISABLE); }
};

// Registers the built-in renderers of both drivers; the order gives each
// built-in material type its id. `Base` is the driver's fixed-function base,
// `NormalMap` and `ParallaxMap` its shader renderers, which register
// themselves, even without their shaders.
template <class Base, class NormalMap, class ParallaxMap, class Driver, class Device>
void registerBuiltInRenderers(Driver* driver, Device* device)
{
    // `solid`, `add` and `vertexAlpha` keep their creation reference in a local, because the
    // normal and parallax map renderers below take them as base renderers; the references are
    // released at the end.
    IMaterialRenderer* solid = new TSOLID<Base>(device, driver);
    driver->registerMaterialRenderer(solid, nullptr);
    driver->registerAndReleaseMaterialRenderer(new TSOLID_2_LAYER<Base>(device, driver));
    IMaterialRenderer* lightmap = new TLIGHTMAP<Base>(device, driver);
    // One object fills seven consecutive ids, 2 to 8, and tells them apart by m.Type. The creation
    // reference is dropped only after the last registration.
    for (int i = 0; i < 7; ++i)
        driver->registerMaterialRenderer(lightmap, nullptr);
    lightmap->releaseReference();
    driver->registerAndReleaseMaterialRenderer(new TDETAIL_MAP<Base>(device, driver));
    driver->registerAndReleaseMaterialRenderer(new TSPHERE_MAP<Base>(device, driver));
    driver->registerAndReleaseMaterialRenderer(new TREFLECTION_2_LAYER<Base>(device, driver));
    IMaterialRenderer* add = new TTRANSPARENT_ADD_COLOR<Base>(device, driver);
    driver->registerMaterialRenderer(add, nullptr);
    driver->registerAndReleaseMaterialRenderer(new TTRANSPARENT_ALPHA_CHANNEL<Base>(device, driver));
    driver->registerAndReleaseMaterialRenderer(new TTRANSPARENT_ALPHA_CHANNEL_REF<Base>(device, driver));
    IMaterialRenderer* vertexAlpha = new TTRANSPARENT_VERTEX_ALPHA<Base>(device, driver);
    driver->registerMaterialRenderer(vertexAlpha, nullptr);
    driver->registerAndReleaseMaterialRenderer(new TTRANSPARENT_REFLECTION_2_LAYER<Base>(device, driver));
    // Ids 17 to 22: normal and parallax maps over solid, additive and vertex
    // alpha.
    s32 id = -1;
    // The order of the list counts: normal maps take 17, 18 and 19 over solid, additive and vertex
    // alpha, and the parallax loop takes 20, 21 and 22 in the same order.
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new NormalMap(device, driver, id, base))->releaseReference();
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new ParallaxMap(device, driver, id, base))->releaseReference();
    // The last three get ids 23, 24 and 25. A renderer inserted or removed anywhere above would
    // shift every id after it, away from the material type it belongs to.
    driver->registerAndReleaseMaterialRenderer(new TONETEXTURE_BLEND<Base>(device, driver));
    driver->registerAndReleaseMaterialRenderer(new TTRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL<Base>(device, driver));
    driver->registerAndReleaseMaterialRenderer(new TSOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND<Base>(device, driver));
    solid->releaseReference();
    add->releaseReference();
    vertexAlpha->releaseReference();
}

} // namespace ulx::video::fixedfunction
