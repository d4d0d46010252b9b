#include "video/d3d9/CD3D9MaterialRenderer.h"

#include "foundation/os/ulxOs.h"
#include "video/SMaterial.h"
#include "video/d3d9/CD3D9Driver.h"
#include "video/d3d9/CD3D9ShaderMaterialRenderer.h"

#include <cmath>

namespace ulx::video {

using namespace d3d9;

bool CD3D9MaterialRenderer::setNamedValue(bool, const char*, const f32*, s32, bool)
{
    os::logMessage("Invalid material to set variable in.", ELL_INFORMATION);
    return false;
}

void CD3D9MaterialRenderer::stage(u32 index, ETextureStageState state, u32 value)
{
    device->SetTextureStageState(index, state, value);
}

void CD3D9MaterialRenderer::render(ERenderState state, u32 value)
{
    device->SetRenderState(state, value);
}

void CD3D9MaterialRenderer::blend(u32 source, u32 destination)
{
    if (!source && !destination) {
        render(RS_ALPHABLENDENABLE, 0);
        return;
    }
    render(RS_ALPHABLENDENABLE, 1);
    render(RS_SRCBLEND, source);
    render(RS_DESTBLEND, destination);
}

void CD3D9MaterialRenderer::alphaTest(f32 param1)
{
    render(RS_ALPHAREF, alphaReference(param1));
    render(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    render(RS_ALPHATESTENABLE, 1);
}

u32 alphaReference(f32 param1)
{
    if (!(param1 > 0.0f))
        return 0;
    if (param1 >= 1.0f)
        return 255;
    return static_cast<u32>(std::floor(param1 * 255.0f));
}

u32 blendWord(f32 param1)
{
    // The largest float below 2^32; anything else has no u32 value.
    return param1 >= 0.0f && param1 < 4294967040.0f ? static_cast<u32>(param1) : 0u;
}

namespace {

bool changed(const SMaterial& m, const SMaterial& last, bool reset, bool param1Too = false)
{
    return reset || m.Type != last.Type || (param1Too && m.Param1 != last.Param1);
}

void setTransform(IDirect3DDevice9* device, u32 stage, const core::matrix4& m)
{
    SMatrix d;
    for (u32 i = 0; i < 16; ++i)
        d.m[i] = m[i];
    device->SetTransform(TS_TEXTURE0 + stage, d);
}

// The renderers' common first stage: texture times diffuse, no alpha.
class CFixedFunction : public CD3D9MaterialRenderer
{
public:
    using CD3D9MaterialRenderer::CD3D9MaterialRenderer;

protected:
    void modulateStage0(u32 arg2 = TA_DIFFUSE)
    {
        stage(0, TSS_COLOROP, TOP_MODULATE);
        stage(0, TSS_COLORARG1, TA_TEXTURE);
        stage(0, TSS_COLORARG2, arg2);
    }
    // The second stage takes the sphere map of the camera-space reflection.
    void reflectionStage1()
    {
        stage(1, TSS_COLOROP, TOP_MODULATE);
        stage(1, TSS_COLORARG1, TA_TEXTURE);
        stage(1, TSS_COLORARG2, TA_CURRENT);
        setTransform(device, 1, CD3D9Driver::sphereMapMatrix());
        stage(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
        stage(1, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
    }
    void revertReflectionStage1()
    {
        stage(1, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        stage(1, TSS_TEXCOORDINDEX, 1);
        setTransform(device, 1, CD3D9Driver::identityMatrix());
    }
};

class CD3D9MaterialRenderer_SOLID final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
        }
        // On every call: 2D drawing shares stage 1 and blending and leaves
        // them as it needs them.
        stage(1, TSS_COLOROP, TOP_DISABLE);
        blend(0, 0);
        services->applyCommonStates(m, last, reset);
    }
};

class CD3D9MaterialRenderer_SOLID_2_LAYER final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            stage(0, TSS_COLOROP, TOP_SELECTARG1);
            stage(0, TSS_COLORARG1, TA_TEXTURE);
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            stage(1, TSS_TEXCOORDINDEX, 0);
            stage(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

// Types 2 to 8: the second texture, on the second coordinates, lights the first.
class CD3D9MaterialRenderer_LIGHTMAP final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            if (m.Type >= EMT_LIGHTMAP_LIGHT) {
                modulateStage0();
            } else {
                stage(0, TSS_COLOROP, TOP_SELECTARG1);
                stage(0, TSS_COLORARG1, TA_TEXTURE);
            }
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            stage(1, TSS_TEXCOORDINDEX, 1);
            u32 op = TOP_MODULATE;
            if (m.Type == EMT_LIGHTMAP_ADD)
                op = TOP_ADD;
            else if (m.Type == EMT_LIGHTMAP_M2)
                op = TOP_MODULATE2X;
            else if (m.Type == EMT_LIGHTMAP_M4)
                op = TOP_MODULATE4X;
            stage(1, TSS_COLOROP, op);
            stage(1, TSS_COLORARG1, TA_TEXTURE);
            stage(1, TSS_COLORARG2, TA_CURRENT);
            stage(1, TSS_ALPHAOP, TOP_DISABLE);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

class CD3D9MaterialRenderer_DETAIL_MAP final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            stage(1, TSS_COLOROP, TOP_ADDSIGNED);
            stage(1, TSS_COLORARG1, TA_TEXTURE);
            stage(1, TSS_COLORARG2, TA_CURRENT);
            stage(1, TSS_ALPHAOP, TOP_DISABLE);
            stage(1, TSS_TEXCOORDINDEX, 1);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

class CD3D9MaterialRenderer_SPHERE_MAP final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            setTransform(device, 0, CD3D9Driver::sphereMapMatrix());
            stage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            stage(0, TSS_TEXCOORDINDEX, TSS_TCI_CAMERASPACEREFLECTIONVECTOR);
            stage(1, TSS_COLOROP, TOP_DISABLE);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override
    {
        stage(0, TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        stage(0, TSS_TEXCOORDINDEX, 0);
        setTransform(device, 0, CD3D9Driver::identityMatrix());
    }
    u32 generatedTextureStages() const override { return 1u << 0; }
};

class CD3D9MaterialRenderer_REFLECTION_2_LAYER final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            reflectionStage1();
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override { revertReflectionStage1(); }
    u32 generatedTextureStages() const override { return 1u << 1; }
};

class CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_DISABLE);
            stage(1, TSS_COLOROP, TOP_DISABLE);
            blend(BLEND_ONE, BLEND_INVSRCCOLOR);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

// Types 13 and 14: the texture's alpha, tested against Param1; 13 also blends.
class CAlphaChannel : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void revertMaterialStates() override { render(RS_ALPHATESTENABLE, 0); }

protected:
    void alphaStages(const SMaterial& m)
    {
        modulateStage0(TA_CURRENT);
        stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
        stage(0, TSS_ALPHAARG1, TA_TEXTURE);
        stage(1, TSS_COLOROP, TOP_DISABLE);
        stage(1, TSS_ALPHAOP, TOP_DISABLE);
        alphaTest(m.Param1);
    }
};

class CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL final : public CAlphaChannel
{
public:
    using CAlphaChannel::CAlphaChannel;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset, true)) {
            alphaStages(m);
            blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

class CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF final : public CAlphaChannel
{
public:
    using CAlphaChannel::CAlphaChannel;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            alphaStages(m);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
};

class CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            stage(0, TSS_ALPHAARG1, TA_DIFFUSE);
            stage(1, TSS_COLOROP, TOP_DISABLE);
            stage(1, TSS_ALPHAOP, TOP_DISABLE);
            blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
        }
        services->applyCommonStates(m, last, reset);
    }
    bool isTransparent() const override { return true; }
};

class CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            stage(0, TSS_ALPHAARG1, TA_TEXTURE);
            reflectionStage1();
            blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
            alphaTest(m.Param1);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override
    {
        revertReflectionStage1();
        render(RS_ALPHATESTENABLE, 0);
    }
    bool isTransparent() const override { return true; }
    u32 generatedTextureStages() const override { return 1u << 1; }
};

class CD3D9MaterialRenderer_ONETEXTURE_BLEND final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset, true)) {
            const u32 word = blendWord(m.Param1);
            const u32 destination = word & 0xff;
            const u32 source = (word >> 8) & 0xff;
            const u32 modulation = (word >> 16) & 0xff;
            if (source == 4 && destination == 0)
                render(RS_ALPHABLENDENABLE, 0);
            else {
                render(RS_ALPHABLENDENABLE, 1);
                render(RS_SRCBLEND, factor(source));
                render(RS_DESTBLEND, factor(destination));
            }
            stage(0, TSS_COLOROP, modulation == 2 ? TOP_MODULATE2X : modulation == 4 ? TOP_MODULATE4X : TOP_MODULATE);
            stage(0, TSS_COLORARG1, TA_TEXTURE);
            stage(0, TSS_COLORARG2, TA_DIFFUSE);
            const auto alphaFactor = [](u32 f) { return f >= 6 && f <= 10; };
            if (alphaFactor(source) || alphaFactor(destination)) {
                stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
                stage(0, TSS_ALPHAARG1, TA_TEXTURE);
            } else {
                stage(0, TSS_ALPHAOP, TOP_DISABLE);
            }
            stage(1, TSS_COLOROP, TOP_DISABLE);
        }
        services->applyCommonStates(m, last, reset);
    }

private:
    static u32 factor(u32 f)
    {
        static const u32 table[] = {BLEND_ZERO,         BLEND_ONE,          BLEND_DESTCOLOR, BLEND_INVDESTCOLOR,
                                    BLEND_SRCCOLOR,     BLEND_INVSRCCOLOR,  BLEND_SRCALPHA,  BLEND_INVSRCALPHA,
                                    BLEND_DESTALPHA,    BLEND_INVDESTALPHA, BLEND_SRCALPHASAT};
        return f < sizeof(table) / sizeof(table[0]) ? table[f] : 0;
    }
};

class CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            modulateStage0();
            stage(0, TSS_ALPHAOP, TOP_MODULATE);
            stage(0, TSS_ALPHAARG1, TA_DIFFUSE);
            stage(0, TSS_ALPHAARG2, TA_TEXTURE);
            stage(1, TSS_COLOROP, TOP_DISABLE);
            stage(1, TSS_ALPHAOP, TOP_DISABLE);
            blend(BLEND_SRCALPHA, BLEND_INVSRCALPHA);
            alphaTest(m.Param1);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override { render(RS_ALPHATESTENABLE, 0); }
    bool isTransparent() const override { return true; }
};

class CD3D9MaterialRenderer_SOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND final : public CFixedFunction
{
public:
    using CFixedFunction::CFixedFunction;
    void applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                             IMaterialRendererServices* services) override
    {
        if (changed(m, last, reset)) {
            stage(0, TSS_COLOROP, TOP_SELECTARG1);
            stage(0, TSS_COLORARG1, TA_TEXTURE);
            stage(0, TSS_ALPHAOP, TOP_SELECTARG1);
            stage(1, TSS_TEXCOORDINDEX, 0);
            stage(1, TSS_COLOROP, TOP_BLENDDIFFUSEALPHA);
            stage(1, TSS_COLORARG1, TA_TEXTURE);
            stage(1, TSS_COLORARG2, TA_CURRENT);
            stage(1, TSS_ALPHAOP, TOP_SELECTARG1);
            stage(1, TSS_ALPHAARG1, TA_CURRENT);
            stage(2, TSS_COLOROP, TOP_MODULATE);
            stage(2, TSS_COLORARG1, TA_CURRENT);
            stage(2, TSS_COLORARG2, TA_DIFFUSE);
            blend(0, 0);
        }
        services->applyCommonStates(m, last, reset);
    }
    void revertMaterialStates() override { stage(2, TSS_COLOROP, TOP_DISABLE); }
};

} // namespace

void CD3D9Driver::registerBuiltInRenderers()
{
    // The order gives each built-in material type its id.
    IMaterialRenderer* solid = new CD3D9MaterialRenderer_SOLID(device, this);
    registerMaterialRenderer(solid, nullptr);
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_SOLID_2_LAYER(device, this));
    IMaterialRenderer* lightmap = new CD3D9MaterialRenderer_LIGHTMAP(device, this);
    for (int i = 0; i < 7; ++i)
        registerMaterialRenderer(lightmap, nullptr);
    lightmap->releaseReference();
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_DETAIL_MAP(device, this));
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_SPHERE_MAP(device, this));
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_REFLECTION_2_LAYER(device, this));
    IMaterialRenderer* add = new CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR(device, this);
    registerMaterialRenderer(add, nullptr);
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL(device, this));
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF(device, this));
    IMaterialRenderer* vertexAlpha = new CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA(device, this);
    registerMaterialRenderer(vertexAlpha, nullptr);
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER(device, this));
    // Ids 17 to 22: normal and parallax maps over solid, additive and vertex
    // alpha; each registers itself, even without its shaders.
    s32 id = -1;
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new CD3D9NormalMapRenderer(device, this, id, base))->releaseReference();
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new CD3D9ParallaxMapRenderer(device, this, id, base))->releaseReference();
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_ONETEXTURE_BLEND(device, this));
    registerAndReleaseMaterialRenderer(
        new CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL(device, this));
    registerAndReleaseMaterialRenderer(new CD3D9MaterialRenderer_SOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND(device, this));
    solid->releaseReference();
    add->releaseReference();
    vertexAlpha->releaseReference();
}

} // namespace ulx::video
