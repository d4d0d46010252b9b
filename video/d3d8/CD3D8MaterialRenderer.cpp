/*
 * Turns materials into Direct3D 8 device states. The fixed-function class offers helpers for
 * texture stages, blending, the alpha test and texture matrices. The shader renderers hand state
 * setting, reverting and the transparency answer to a base renderer, and add shader handles and a
 * constant callback where they have them. A map renderer is its own callback, takes over the
 * handles of the first renderer of its kind, and then registers itself with the driver.
 */
#include "video/d3d8/CD3D8MaterialRenderer.h"

#include "foundation/os/ulxOs.h"
#include "video/SMaterial.h"
#include "video/d3d8/CD3D8Driver.h"
#include "video/d3d9/D3DFixedFunctionRenderers.h"

namespace ulx::video {

using namespace d3d9;

void CD3D8MaterialRenderer::stage(u32 index, ETextureStageState state, u32 value)
{
    // The first stage states have the same numbers in both interfaces.
    device->SetTextureStageState(index, static_cast<d3d8::ETextureStageState8>(state), value);
}

void CD3D8MaterialRenderer::render(ERenderState state, u32 value) { device->SetRenderState(state, value); }

void CD3D8MaterialRenderer::blend(u32 source, u32 destination)
{
    // Blending goes off only when both factors are 0; a single 0 still counts as a factor and is
    // passed on to the device.
    if (!source && !destination) {
        render(RS_ALPHABLENDENABLE, 0);
        return;
    }
    render(RS_ALPHABLENDENABLE, 1);
    render(RS_SRCBLEND, source);
    render(RS_DESTBLEND, destination);
}

void CD3D8MaterialRenderer::alphaTest(f32 param1)
{
    // The float parameter becomes the integer reference the device compares with. A pixel passes
    // when its alpha is equal to or above it.
    render(RS_ALPHAREF, alphaReference(param1));
    render(RS_ALPHAFUNC, CMP_GREATEREQUAL);
    render(RS_ALPHATESTENABLE, 1);
}

void CD3D8MaterialRenderer::textureTransform(u32 stage, const core::matrix4& m)
{
    // Copied element by element in the same order, so no transpose takes place.
    SMatrix d;
    for (u32 i = 0; i < 16; ++i)
        d.m[i] = m[i];
    device->SetTransform(TS_TEXTURE0 + stage, d);
}

// ---- shader renderers without programs ----------------------------------------

CD3D8ShaderMaterialRenderer::CD3D8ShaderMaterialRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver,
                                                         s32& id, IShaderConstantSetCallBack* callback,
                                                         IMaterialRenderer* baseRenderer, s32 userData)
    : device(device), driver(driver), callback(callback), baseRenderer(baseRenderer), userData(userData)
{
    // References taken here are given back in the destructor. A null callback or base is allowed,
    // and later uses test for it.
    if (callback)
        callback->addReference();
    if (baseRenderer)
        baseRenderer->addReference();
    // No shader is ever made on this driver.
    id = -1;
}

CD3D8ShaderMaterialRenderer::~CD3D8ShaderMaterialRenderer()
{
    if (callback)
        callback->releaseReference();
    // A handle of 0 means there is no shader, so nothing is deleted for it.
    if (vertexShader)
        device->DeleteVertexShader(vertexShader);
    if (pixelShader)
        device->DeletePixelShader(pixelShader);
    if (baseRenderer)
        baseRenderer->releaseReference();
}

void CD3D8ShaderMaterialRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                      bool resetAllStates, IMaterialRendererServices* services)
{
    // Shaders and base states are set again only when the type changes or a full reset is asked
    // for. A refused shader is logged and the rest still runs.
    if (material.Type != lastMaterial.Type || resetAllStates) {
        if (vertexShader && failed(device->SetVertexShader(vertexShader)))
            os::logMessage("Could not set vertex shader.", ELL_INFORMATION);
        if (pixelShader && failed(device->SetPixelShader(pixelShader)))
            os::logMessage("Could not set pixel shader.", ELL_INFORMATION);
        // The material is passed as its own predecessor, so comparing the two would show no
        // change; the true flag is what asks the base for all its states.
        if (baseRenderer)
            baseRenderer->applyMaterialStates(material, material, true, services);
    }
    if (callback)
        callback->materialChanged(material);
    // Outside the type test, because other settings can differ between two materials of the same
    // type.
    services->applyCommonStates(material, lastMaterial, resetAllStates);
}

bool CD3D8ShaderMaterialRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType)
{
    // Constants are of use only to a shader, so with both handles 0 the callback is not asked for
    // them.
    if (callback && (vertexShader || pixelShader))
        callback->setConstants(services, userData);
    return true;
}

void CD3D8ShaderMaterialRenderer::revertMaterialStates()
{
    // Pixel shader 0 gives pixel processing back to the texture stages. The base then undoes its
    // own states.
    if (pixelShader)
        device->SetPixelShader(0);
    if (baseRenderer)
        baseRenderer->revertMaterialStates();
}

bool CD3D8ShaderMaterialRenderer::isTransparent() const
{
    return baseRenderer ? baseRenderer->isTransparent() : false;
}

CD3D8MapRenderer::CD3D8MapRenderer(d3d8::IDirect3DDevice8* device, CD3D8Driver* driver, s32& id,
                                   IMaterialRenderer* baseRenderer, bool parallax)
    : CD3D8ShaderMaterialRenderer(device, driver, id, nullptr, baseRenderer, 0), parallax(parallax)
{
    // Its own constant setter, held without a reference.
    callback = this;
    if (driver->supportsFeature(parallax ? 13 : 10) && driver->supportsFeature(7)) {
        // The first type of each kind is where the shared handles are looked up. If that slot
        // holds no map renderer, the cast gives null and this object keeps its own handles and
        // ownership.
        const s32 first = parallax ? EMT_PARALLAXMAP_SOLID : EMT_NORMALMAP_SOLID;
        if (auto* owner = dynamic_cast<CD3D8MapRenderer*>(driver->materialRendererAt(static_cast<u32>(first)))) {
            vertexShader = owner->vertexShader;
            pixelShader = owner->pixelShader;
            ownsShaders = false;
        }
    }
    // Registered all the same, so the material types keep their ids.
    id = driver->registerMaterialRenderer(this, nullptr);
}

CD3D8MapRenderer::~CD3D8MapRenderer()
{
    // The base destructor runs next and would release the callback, which is this very object,
    // though no reference was taken for it.
    callback = nullptr;
    // Copied handles are the owner's to delete.
    if (!ownsShaders) {
        vertexShader = 0;
        pixelShader = 0;
    }
}

bool CD3D8MapRenderer::prepareDraw(IMaterialRendererServices* services, EVertexType vertexType)
{
    // Other vertex types are refused before any constants are set, and false tells the caller so.
    if (vertexType != EVT_TANGENTS) {
        os::logMessage(parallax ? "Error: Parallax map renderer only supports vertices of type EVT_TANGENTS"
                                : "Error: Normal map renderer only supports vertices of type EVT_TANGENTS",
                       ELL_ERROR);
        return false;
    }
    return CD3D8ShaderMaterialRenderer::prepareDraw(services, vertexType);
}

// Without programs there are no constants to set.
void CD3D8MapRenderer::setConstants(IMaterialRendererServices*, s32) {}

void CD3D8ParallaxMapRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                   bool resetAllStates, IMaterialRendererServices* services)
{
    CD3D8ShaderMaterialRenderer::applyMaterialStates(material, lastMaterial, resetAllStates, services);
    currentScale = material.Param1;
}

// ---- registration ------------------------------------------------------------------

void CD3D8Driver::registerBuiltInRenderers()
{
    // The shared template is filled in with this driver's three classes, so one registration
    // routine can serve both Direct3D drivers.
    fixedfunction::registerBuiltInRenderers<CD3D8MaterialRenderer, CD3D8NormalMapRenderer, CD3D8ParallaxMapRenderer>(
        this, device);
}

} // namespace ulx::video
