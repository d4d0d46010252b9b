// The Direct3D 9 driver's 3D work: render modes, the states every material
// shares, transformations, texture binding, primitive lists, lights, clip
// planes and the viewport.

#include "video/d3d9/CD3D9Driver.h"

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d9/CD3D9MaterialRenderer.h"
#include "video/d3d9/CD3D9Texture.h"
#include "video/d3d9/D3DCommonStates.h"
#include "video/d3d9/D3DRenderModes.h"
#include "video/d3d9/D3DDeviceStates.h"

#include <cfloat>
#include <cmath>

namespace ulx::video {

using namespace d3d9;

namespace {

// Copies the sixteen elements in their order, without transposing.
void toD3D(const core::matrix4& m, SMatrix& out)
{
    for (u32 i = 0; i < 16; ++i)
        out.m[i] = m[i];
}

// drawPrimitives reads this only after selectVertexFormat has accepted the type, so the 0 for
// unknown types does not reach a draw.
u32 strideOf(s32 vertexType)
{
    switch (vertexType) {
    case EVT_STANDARD: return 36;
    case EVT_2TCOORDS: return 44;
    case EVT_TANGENTS: return 60;
    default: return 0;
    }
}

} // namespace

// Remembers the type set last so that a run of draws with one vertex type sets the format once.
// Code that calls SetFVF by itself has to reset lastVertexType, as selectPositionFormat does.
bool CD3D9Driver::selectVertexFormat(s32 vertexType)
{
    if (!device)
        return false;
    u32 fvf = 0;
    switch (vertexType) {
    case EVT_STANDARD: fvf = FVF_STANDARD; break;
    case EVT_2TCOORDS: fvf = FVF_TWO_TCOORDS; break;
    case EVT_TANGENTS: fvf = FVF_TANGENTS; break;
    default: return false;
    }
    if (vertexType == lastVertexType)
        return true;
    if (failed(device->SetFVF(fvf))) {
        os::logMessage("Could not set vertex Shader.", ELL_ERROR);
        return false;
    }
    // Stored only after success, so a format the device refused is tried again at the next draw.
    lastVertexType = vertexType;
    return true;
}

bool CD3D9Driver::apply3DStates()
{
    return TD3DRenderModes<CD3D9Driver>::apply3DStates(*this);
}

void CD3D9Driver::applyCommonStates(const SMaterial& m, const SMaterial& last, bool reset)
{
    if (!device)
        return;
    // The context carries the driver's switches and limits to the shared function. lastInvertDepth
    // goes in by address, so the function works on the driver's own value and not on a copy.
    SCommonStateContext c{.lastInvertDepth = &lastInvertDepth,
                          .lastInvertCulling = lastInvertCulling,
                          .lastFogEnable = lastFogEnable};
    c.invertDepth = InvertDepth;
    c.invertCulling = InvertCulling;
    c.fogOverrideOn = FogOverrideOn;
    c.fogOverrideValue = FogOverrideValue;
    c.allowZWriteOnTransparent = AllowZWriteOnTransparent;
    c.textureUnits = maxTextureUnits;
    c.textureFilterCaps = caps.textureFilterCaps;
    // Sampler settings go through the callback because the shared code names them by
    // ESamplerSetting, and setSampler turns these into Direct3D 9 sampler states.
    applyMaterialCommonStates(device, m, last, reset, c,
                              [this](u32 stage, ESamplerSetting s, u32 value) { setSampler(stage, s, value); });
}

void CD3D9Driver::setSampler(u32 stage, ESamplerSetting setting, u32 value)
{
    // Indexed by the value of ESamplerSetting, so the entries must keep that enumeration's order;
    // a setting added there needs its entry here.
    static constexpr ESamplerState states[] = {SAMP_ADDRESSU, SAMP_ADDRESSV, SAMP_MAGFILTER, SAMP_MINFILTER,
                                               SAMP_MIPFILTER};
    device->SetSamplerState(stage, states[static_cast<u32>(setting)], value);
}

// States outside the range are ignored. The others are stored even without a device, so matrix()
// returns what was set last in either case.
void CD3D9Driver::setMatrix(ETransformationState state, const core::matrix4& m)
{
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return;
    transformationChanged = true;
    if (device) {
        SMatrix d;
        toD3D(m, d);
        switch (state) {
        case ETS_VIEW: device->SetTransform(TS_VIEW, d); break;
        case ETS_WORLD: device->SetTransform(TS_WORLD, d); break;
        case ETS_PROJECTION: device->SetTransform(TS_PROJECTION, d); break;
        default: {
            const u32 stage = static_cast<u32>(state - ETS_TEXTURE_0);
            // A texture matrix has no effect until the stage's transform is switched on; COUNT2
            // hands two coordinates on to the sampler. The stage is the distance from
            // ETS_TEXTURE_0, so ETS_TEXTURE_2 sets stage 2.
            device->SetTextureStageState(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            device->SetTransform(TS_TEXTURE0 + stage, d);
        }
        }
    }
    matrices[state] = m;
}

// The reference points into the driver's own array, so a later setMatrix for the same state
// changes what the caller sees. A state out of range gives the identity.
const core::matrix4& CD3D9Driver::matrix(ETransformationState state) const
{
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return identityMatrix();
    return matrices[state];
}

void CD3D9Driver::setCurrentMaterial(const SMaterial& newMaterial)
{
    // The driver works on a copy, so the wireframe override below changes neither the caller's
    // material nor its textures.
    material = newMaterial;
    if (WireframeOverride) {
        material.Wireframe = true;
        material.setLayerTexture(0, nullptr);
        material.setLayerTexture(1, nullptr);
    }
    // While the applied type stays, its renderer does not set its states
    // again: a sphere map's texture transform set here would replace its own
    // for the rest of the run of that material.
    u32 generated = 0;
    // The mask stays 0, and each stage gets its matrix from the material, unless the render mode
    // is 2, no reset is pending and the type equals the one applied last. A mask of 2 would leave
    // only stage 1 to the renderer.
    if (renderMode == 2 && !resetRenderStates && material.Type == lastMaterial.Type && material.Type >= 0)
        if (auto* r = dynamic_cast<CD3D9MaterialRenderer*>(materialRendererAt(static_cast<u32>(material.Type))))
            generated = r->generatedTextureStages();
    // The loop covers all the device's units, not just the material's layers, so that a texture
    // from an earlier material does not stay bound on a higher stage.
    for (u32 stage = 0; stage < maxTextureUnits; ++stage) {
        bindTexture(stage, stage < materialLayerCount ? material.Layers[stage].Texture : nullptr);
        if (generated & (1u << stage)) {
            // bindTexture may have disabled the transform for no texture.
            device->SetTextureStageState(stage, TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            continue;
        }
        const core::matrix4* uv = stage < materialLayerCount ? material.Layers[stage].UVTransform : nullptr;
        // Comes after bindTexture because setMatrix switches the stage's transform on again.
        // Stages without a matrix get the identity, which clears the previous material's;
        // setMatrix ignores stages past ETS_TEXTURE_3.
        setMatrix(static_cast<ETransformationState>(ETS_TEXTURE_0 + stage), uv ? *uv : identityMatrix());
    }
}

// Draws from memory when vertices is given, and from the stream and index buffer already bound
// when it is null, as drawHardwareBuffer calls it. The format is selected before the render
// states, and a failure of either ends the draw.
void CD3D9Driver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                                 EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType)
{
    if (!primitiveCountAllowed(primitiveCount))
        return;
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                indexType);
    if (!device || vertexCount == 0 || primitiveCount == 0)
        return;
    // Indexed draws from memory need both lists.
    if (vertices && !indices)
        return;
    if (!selectVertexFormat(vertexType))
        return;
    const u32 stride = strideOf(vertexType);
    const EFormat indexFormat = indexType == EIT_32BIT ? FMT_INDEX32 : FMT_INDEX16;
    if (!apply3DStates())
        return;

    // The draw from memory leaves stream 0 and the index buffer unset, as Direct3D 9 defines for
    // its UP calls, so buffers have to be bound anew for each draw that uses them.
    const auto draw = [&](d3d9::EPrimitiveType type) {
        if (vertices)
            device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitiveCount, indices, indexFormat, vertices,
                                           stride);
        else
            device->DrawIndexedPrimitive(type, 0, 0, vertexCount, 0, primitiveCount);
    };
    switch (primitiveType) {
    case EPT_POINTS:
    case EPT_POINT_SPRITES:
        drawPointList(device, material.StrokeWidth, primitiveType == EPT_POINT_SPRITES, draw);
        break;
    case EPT_LINE_STRIP: draw(PT_LINESTRIP); break;
    case EPT_LINE_LOOP:
        // Direct3D 9 has no line loop. The strip draws primitiveCount segments from primitiveCount
        // + 1 indices, and the closing segment is a separate draw of one line.
        draw(PT_LINESTRIP);
        if (vertices) {
            // The closing line joins the vertices the first and the last
            // index entries name, which are vertex numbers only for 0, 1, 2...
            if (indexType == EIT_32BIT) {
                // The two entries have the width of the caller's list, so that closingLineIndices
                // reads that list correctly and the index format passed below fits.
                u32 closing[2];
                closingLineIndices(indices, primitiveCount, closing);
                device->DrawIndexedPrimitiveUP(PT_LINELIST, 0, vertexCount, 1, closing, FMT_INDEX32, vertices,
                                               stride);
            } else {
                u16 closing[2];
                closingLineIndices(indices, primitiveCount, closing);
                device->DrawIndexedPrimitiveUP(PT_LINELIST, 0, vertexCount, 1, closing, FMT_INDEX16, vertices,
                                               stride);
            }
        }
        break;
    case EPT_LINES: draw(PT_LINELIST); break;
    case EPT_TRIANGLE_STRIP: draw(PT_TRIANGLESTRIP); break;
    case EPT_TRIANGLE_FAN: draw(PT_TRIANGLEFAN); break;
    case EPT_TRIANGLES: draw(PT_TRIANGLELIST); break;
    default: break; // quad strips, quads and polygons: the device has none
    }
}

// Draws with whatever material and transformations are current, so the caller sets these first.
// Two vertices make the one line, and no index list is needed.
void CD3D9Driver::drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    if (!device)
        return;
    selectVertexFormat(EVT_STANDARD);
    apply3DStates();
    const S3DVertex v[2] = {S3DVertex(start, core::vector3df(0, 0, 0), color, core::vector2df(0, 0)),
                            S3DVertex(end, core::vector3df(0, 0, 0), color, core::vector2df(0, 0))};
    device->DrawPrimitiveUP(PT_LINELIST, 1, v, sizeof(S3DVertex));
}

// lastLightIndex is the device slot used last, or -1 for none. With a limit of 8, slots 0 to 7 are
// filled and a ninth light is dropped before the base class sees it, so the base class receives
// only lights that also have a slot.
void CD3D9Driver::addLight(const SLight& light)
{
    if (!device || lastLightIndex + 1 >= static_cast<s32>(caps.maxActiveLights))
        return;
    CNullDriver::addLight(light);
    ++lastLightIndex;
    const d3d9::SLight d = deviceLight(light);
    device->SetLight(static_cast<u32>(lastLightIndex), d);
    device->LightEnable(static_cast<u32>(lastLightIndex), true);
}

// Switches off the slots addLight has used; their settings stay in the device until overwritten.
// Back at -1, the next light takes slot 0. The base class's lights are cleared even without a
// device.
void CD3D9Driver::clearLights()
{
    if (device)
        for (s32 i = 0; i <= lastLightIndex; ++i)
            device->LightEnable(static_cast<u32>(i), false);
    lastLightIndex = -1;
    CNullDriver::clearLights();
}

bool CD3D9Driver::setUserClipPlane(u32 index, const core::plane3df& plane, bool enable)
{
    // Bits of CLIPPLANEENABLE beyond 31 do not exist.
    if (!device || index >= maxUserClipPlanes || index >= 32)
        return false;
    // The plane is passed as the four coefficients of its equation, normal first and then D. It is
    // set even when enable is false, so enableUserClipPlane can switch it on later without the
    // plane being given again.
    const f32 p[4] = {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D};
    device->SetClipPlane(index, p);
    enableUserClipPlane(index, enable);
    return true;
}

void CD3D9Driver::enableUserClipPlane(u32 index, bool enable)
{
    if (!device || index >= maxUserClipPlanes || index >= 32)
        return;
    setClipPlaneBit(device, index, enable);
}

// Cuts the area to the current render target. On a target of 800 by 600, (-10, 20) to (900, 500)
// becomes (0, 20) to (800, 500), a viewport of 800 by 480.
void CD3D9Driver::setViewport(const core::recti& area)
{
    const core::size2du& target = renderTargetSize();
    core::recti v = area;
    const s32 w = static_cast<s32>(target.Width), h = static_cast<s32>(target.Height);
    v.LowerRightCorner.X = v.LowerRightCorner.X < w ? v.LowerRightCorner.X : w;
    v.LowerRightCorner.Y = v.LowerRightCorner.Y < h ? v.LowerRightCorner.Y : h;
    v.UpperLeftCorner.X = v.UpperLeftCorner.X > 0 ? v.UpperLeftCorner.X : 0;
    v.UpperLeftCorner.Y = v.UpperLeftCorner.Y > 0 ? v.UpperLeftCorner.Y : 0;
    // An area wholly outside would come out inverted. With a target width of 800, an X range of
    // 900 to 1000 has its right edge cut to 800, and the left edge is pulled back to it, which
    // gives width 0 instead of a negative one.
    if (v.UpperLeftCorner.X > v.LowerRightCorner.X)
        v.UpperLeftCorner.X = v.LowerRightCorner.X;
    if (v.UpperLeftCorner.Y > v.LowerRightCorner.Y)
        v.UpperLeftCorner.Y = v.LowerRightCorner.Y;
    const s32 width = v.LowerRightCorner.X - v.UpperLeftCorner.X;
    const s32 height = v.LowerRightCorner.Y - v.UpperLeftCorner.Y;
    bool ok = false;
    if (device && width >= 1 && height >= 1) {
        SViewport d;
        // The casts cannot meet a negative corner: a corner pulled back above leaves a width or
        // height of 0, which does not get here.
        d.x = static_cast<u32>(v.UpperLeftCorner.X);
        d.y = static_cast<u32>(v.UpperLeftCorner.Y);
        d.width = static_cast<u32>(width);
        d.height = static_cast<u32>(height);
        d.minZ = 0.0f;
        d.maxZ = 1.0f;
        ok = succeeded(device->SetViewport(d));
    }
    if (!ok)
        os::logMessage("Failed setting the viewport.", ELL_WARNING);
    // Stored even when the device was not given the area or refused it, so ViewPort holds the cut
    // rectangle last asked for.
    ViewPort = v;
}

// Each register holds four floats, so a registerCount of 2 reads 8 floats from data. Calls with no
// data, a negative register or no registers are ignored without a message.
void CD3D9Driver::setVertexShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    if (device && data && firstRegister >= 0 && registerCount > 0)
        device->SetVertexShaderConstantF(static_cast<u32>(firstRegister), data, static_cast<u32>(registerCount));
}

bool CD3D9Driver::setNamedConstant(bool vertexShader, const char* name, const f32* data, s32 floatCount)
{
    // Named constants belong to the current material's renderer (high-level
    // shaders have them; the others refuse with a message).
    IMaterialRenderer* r = material.Type >= 0 ? materialRendererAt(static_cast<u32>(material.Type)) : nullptr;
    // The cast also yields null for a null renderer, so a negative type, an unknown one and a
    // renderer of another class all end in the message below. The material is the one last given
    // to setCurrentMaterial, which must come first.
    if (auto* own = dynamic_cast<CD3D9MaterialRenderer*>(r))
        return own->setNamedValue(vertexShader, name, data, floatCount, true);
    os::logMessage("Invalid material to set variable in.", ELL_INFORMATION);
    return false;
}

bool CD3D9Driver::setVertexShaderConstant(const char* name, const f32* data, s32 floatCount)
{
    return setNamedConstant(true, name, data, floatCount);
}

// Counts and checks as for the vertex shader registers: four floats each, and unusable arguments
// are ignored.
void CD3D9Driver::setPixelShaderConstant(const f32* data, s32 firstRegister, s32 registerCount)
{
    if (device && data && firstRegister >= 0 && registerCount > 0)
        device->SetPixelShaderConstantF(static_cast<u32>(firstRegister), data, static_cast<u32>(registerCount));
}

bool CD3D9Driver::setPixelShaderConstant(const char* name, const f32* data, s32 floatCount)
{
    return setNamedConstant(false, name, data, floatCount);
}

} // namespace ulx::video
