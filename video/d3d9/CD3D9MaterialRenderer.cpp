/*
 * Sends texture stage, blend and alpha test settings to the device for the material renderers
 * built on this class. The derived type in the unnamed namespace adds the texture transform, and
 * the driver passes it with the normal-map and parallax-map types to a shared template that does
 * the registering.
 */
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

// Direct3D 9 numbers its blend factors from 1, so a pair of zeros can't be a real choice and can
// stand for "off".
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

// Greater-or-equal keeps a pixel whose alpha exactly matches the reference.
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

} // namespace

void CD3D9Driver::registerBuiltInRenderers()
{
    fixedfunction::registerBuiltInRenderers<CFixedFunction9, CD3D9NormalMapRenderer, CD3D9ParallaxMapRenderer>(
        this, device);
}

} // namespace ulx::video
