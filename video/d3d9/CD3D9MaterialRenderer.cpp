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

namespace {

// The shared renderers on this driver's device.
class CFixedFunction9 : public CD3D9MaterialRenderer
{
public:
    using CD3D9MaterialRenderer::CD3D9MaterialRenderer;
    static constexpr bool direct3D8 = false;

protected:
    void textureTransform(u32 stage, const core::matrix4& m)
    {
        SMatrix d;
        for (u32 i = 0; i < 16; ++i)
            d.m[i] = m[i];
        device->SetTransform(TS_TEXTURE0 + stage, d);
    }
};

using namespace fixedfunction;
using CD3D9MaterialRenderer_SOLID = TSOLID<CFixedFunction9>;
using CD3D9MaterialRenderer_SOLID_2_LAYER = TSOLID_2_LAYER<CFixedFunction9>;
using CD3D9MaterialRenderer_LIGHTMAP = TLIGHTMAP<CFixedFunction9>;
using CD3D9MaterialRenderer_DETAIL_MAP = TDETAIL_MAP<CFixedFunction9>;
using CD3D9MaterialRenderer_SPHERE_MAP = TSPHERE_MAP<CFixedFunction9>;
using CD3D9MaterialRenderer_REFLECTION_2_LAYER = TREFLECTION_2_LAYER<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_ADD_COLOR = TTRANSPARENT_ADD_COLOR<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL = TTRANSPARENT_ALPHA_CHANNEL<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF = TTRANSPARENT_ALPHA_CHANNEL_REF<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA = TTRANSPARENT_VERTEX_ALPHA<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER = TTRANSPARENT_REFLECTION_2_LAYER<CFixedFunction9>;
using CD3D9MaterialRenderer_ONETEXTURE_BLEND = TONETEXTURE_BLEND<CFixedFunction9>;
using CD3D9MaterialRenderer_TRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL =
    TTRANSPARENT_VERTEX_ALPHA_AND_ALPHA_CHANNEL<CFixedFunction9>;
using CD3D9MaterialRenderer_SOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND =
    TSOLID_VERTEX_ALPHA_TWO_TEXTURE_BLEND<CFixedFunction9>;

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
