// The Direct3D 8 driver's 3D work: the render-mode switch, the states every
// material shares, textures and render targets, and primitive lists, all
// drawn from memory with 16-bit indices.

#include "video/d3d8/CD3D8Driver.h"

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/d3d8/CD3D8MaterialRenderer.h"
#include "video/d3d8/CD3D8Texture.h"
#include "video/d3d9/D3DCommonStates.h"
#include "video/d3d9/D3DRenderModes.h"

#include <vector>

namespace ulx::video {

using namespace d3d9;
using d3d8::IDirect3DSurface8;

namespace {

// Turns materials, textures and vertex lists into Direct3D 8 device calls. A material is stored
// first, which binds its textures and texture matrices; a later draw selects the vertex format,
// applies the stored material's states and then submits the lists from memory. Texture binding
// goes through a per-stage record that skips repeated calls, so that record has to follow textures
// as they go away. Switching to a texture target keeps a reference to the surface that was bound
// before, until the driver switches back.
u32 strideOf(s32 vertexType)
{
    switch (vertexType) {
    case EVT_STANDARD: return 36;
    case EVT_2TCOORDS: return 44;
    case EVT_TANGENTS: return 60;
    default: return 0;
    }
}

// Entries of the index list the device reads for `primitives`; a line loop
// is drawn as a strip and closed from its last entry.
u64 indexEntries(EPrimitiveType type, u32 primitives)
{
    // The count is widened before the arithmetic, as 3 * n would wrap in 32 bits for a very large
    // list. Ten triangles read 30 entries, a strip of ten reads 12 and a line loop of ten reads
    // 11; points read one each.
    const u64 n = primitives;
    switch (type) {
    case EPT_LINE_STRIP:
    case EPT_LINE_LOOP: return n + 1;
    case EPT_LINES: return 2 * n;
    case EPT_TRIANGLE_STRIP:
    case EPT_TRIANGLE_FAN: return n + 2;
    case EPT_TRIANGLES: return 3 * n;
    default: return n;
    }
}

d3d8::ETextureStageState8 stageStateOf(ESamplerSetting s)
{
    switch (s) {
    case ESamplerSetting::AddressU: return d3d8::TSS_ADDRESSU;
    case ESamplerSetting::AddressV: return d3d8::TSS_ADDRESSV;
    case ESamplerSetting::MagFilter: return d3d8::TSS_MAGFILTER;
    case ESamplerSetting::MinFilter: return d3d8::TSS_MINFILTER;
    default: return d3d8::TSS_MIPFILTER;
    }
}

} // namespace

bool CD3D8Driver::apply3DStates()
{
    return TD3DRenderModes<CD3D8Driver>::apply3DStates(*this);
}

void CD3D8Driver::applyCommonStates(const SMaterial& m, const SMaterial& last, bool reset)
{
    if (!device)
        return;
    // No depth inversion here; the override's fog reaches every type, and
    // the specular highlight also asks for normalised normals.
    SCommonStateContext c{.lastInvertCulling = lastInvertCulling, .lastFogEnable = lastFogEnable};
    c.invertCulling = InvertCulling;
    c.fogOverrideOn = FogOverrideOn;
    c.fogOverrideValue = FogOverrideValue;
    c.fogOverrideSparesShaderMaps = false;
    c.shininessNormalizes = true;
    c.allowZWriteOnTransparent = AllowZWriteOnTransparent;
    c.textureUnits = maxTextureUnits;
    c.textureFilterCaps = caps.textureFilterCaps;
    // The shared code sets samplers through this callback, since Direct3D 8 keeps filters and
    // address modes among the texture-stage states.
    applyMaterialCommonStates(device, m, last, reset, c,
                              [this](u32 stage, ESamplerSetting s, u32 value) { setSampler(stage, s, value); });
}

void CD3D8Driver::setSampler(u32 stage, ESamplerSetting setting, u32 value)
{
    device->SetTextureStageState(stage, stageStateOf(setting), value);
}

bool CD3D8Driver::bindTexture(u32 stage, ITexture* texture)
{
    // The record has four entries, so a higher stage is refused before it is indexed.
    if (stage >= 4 || !device)
        return false;
    if (stageTextures[stage] == texture)
        return true;
    // The type check has to come before the cast to CD3D8Texture further down. A refused texture
    // leaves both the record and the device as they were.
    if (texture && static_cast<s32>(texture->driverType()) != 3) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    stageTextures[stage] = texture;
    if (!texture) {
        device->SetTexture(stage, nullptr);
        // The transform is switched off together with the texture, so that it does not outlast it
        // on an empty stage.
        device->SetTextureStageState(stage, d3d8::TSS_TEXTURETRANSFORMFLAGS, TTFF_DISABLE);
        return true;
    }
    device->SetTexture(stage, static_cast<CD3D8Texture*>(texture)->d3dTexture());
    return true;
}

void CD3D8Driver::textureGone(const ITexture* texture)
{
    // A stale pointer here could equal the address of a texture created later, and bindTexture
    // would then take the new one as already bound and skip the device call.
    for (ITexture*& t : stageTextures)
        if (t == texture)
            t = nullptr;
}

ITexture* CD3D8Driver::createDriverTexture(IImage* image, const char* name)
{
    return new CD3D8Texture(image, this, name);
}

ITexture* CD3D8Driver::addRenderTargetTexture(const core::size2du& size, const char* name)
{
    CD3D8Texture* texture = new CD3D8Texture(this, size, name ? name : "rt");
    addTextureToList(texture);
    // The creating reference is dropped only after the list has the texture, so the caller gets a
    // pointer it does not own.
    texture->releaseReference();
    return texture;
}

bool CD3D8Driver::setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZ, SColor color)
{
    if (!device)
        return false;
    if (texture && static_cast<s32>(texture->driverType()) != 3) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    if (texture && !texture->isRenderTarget()) {
        os::logMessage("Fatal Error: Tried to set a non render target texture as render target.", ELL_ERROR);
        return false;
    }
    const core::size2du& screen = screenSize();
    // The target shares the device's depth buffer, which must be at least as large as the target.
    // On an 800x600 screen a 1024x512 texture is refused for its width alone, although its height
    // fits.
    if (texture && (texture->size().Width > screen.Width || texture->size().Height > screen.Height)) {
        os::logMessage("Error: Tried to set a render target texture which is bigger than the screen.", ELL_ERROR);
        return false;
    }
    bool result = true;
    if (texture) {
        auto* target = static_cast<CD3D8Texture*>(texture);
        // The surface is saved only on the first switch away from it. Going straight from one
        // texture target to another finds it already set, and so does not overwrite it with the
        // first texture's surface.
        if (!previousRenderTarget && failed(device->GetRenderTarget(&previousRenderTarget))) {
            previousRenderTarget = nullptr;
            os::logMessage("Could not get previous render target.", ELL_ERROR);
            return false;
        }
        // The device's own depth buffer serves every target.
        IDirect3DSurface8* depth = nullptr;
        // SetRenderTarget replaces the depth surface as well, and null would detach it, so the
        // current one is fetched and passed back. The fetch adds a reference, which is released
        // below.
        device->GetDepthStencilSurface(&depth);
        if (failed(device->SetRenderTarget(target->renderTargetSurface(), depth))) {
            os::logMessage("Error: Could not set render target.", ELL_ERROR);
            result = false;
        }
        if (depth)
            depth->Release();
        currentTargetSize = texture->size();
    } else if (previousRenderTarget) {
        IDirect3DSurface8* depth = nullptr;
        device->GetDepthStencilSurface(&depth);
        if (failed(device->SetRenderTarget(previousRenderTarget, depth))) {
            os::logMessage("Error: Could not set back to previous render target.", ELL_ERROR);
            result = false;
        }
        if (depth)
            depth->Release();
        currentTargetSize = core::size2du(0, 0);
        previousRenderTarget->Release();
        previousRenderTarget = nullptr;
    }
    u32 flags = 0;
    if (clearBackBuffer)
        flags |= CLEAR_TARGET;
    if (clearZ)
        flags |= CLEAR_ZBUFFER;
    // The clear follows the switch so that it reaches the newly bound target. Passing null while
    // no texture target is set changes no surface but still clears what was asked for.
    if (flags)
        device->Clear(0, nullptr, flags, color.color, 1.0f, 0);
    if (result)
        RenderTargetTexture = texture;
    return result;
}

void CD3D8Driver::setCurrentMaterial(const SMaterial& newMaterial)
{
    material = newMaterial;
    // Only the driver's copy is changed; the caller's material keeps its textures and its
    // wireframe setting.
    if (WireframeOverride) {
        material.Wireframe = true;
        material.setLayerTexture(0, nullptr);
        material.setLayerTexture(1, nullptr);
    }
    // While the applied type stays, its renderer does not set its states
    // again: a sphere map's texture transform set here would replace its own
    // for the rest of the run of that material.
    u32 generated = 0;
    // The sign test guards the cast to u32, where -1 would become 4294967295. A renderer of
    // another class fails the dynamic_cast and leaves the mask at 0, so each stage then takes the
    // material's matrix.
    if (renderMode == D3D_MODE_3D && !resetRenderStates && material.Type == lastMaterial.Type && material.Type >= 0)
        if (auto* r = dynamic_cast<CD3D8MaterialRenderer*>(materialRendererAt(static_cast<u32>(material.Type))))
            generated = r->generatedTextureStages();
    for (u32 stage = 0; stage < maxTextureUnits; ++stage) {
        bindTexture(stage, stage < materialLayerCount ? material.Layers[stage].Texture : nullptr);
        // The mask has one bit per stage: a value of 2 leaves stage 1 to the renderer, while stage
        // 0 still gets the material's matrix.
        if (generated & (1u << stage)) {
            // bindTexture may have disabled the transform for no texture.
            device->SetTextureStageState(stage, d3d8::TSS_TEXTURETRANSFORMFLAGS, TTFF_COUNT2);
            continue;
        }
        const core::matrix4* uv = stage < materialLayerCount ? material.Layers[stage].UVTransform : nullptr;
        // A stage without a transform gets the identity, or the matrix of the previous material
        // would stay in force.
        setMatrix(static_cast<ETransformationState>(ETS_TEXTURE_0 + stage), uv ? *uv : core::matrix4());
    }
}

void CD3D8Driver::drawPrimitives(const void* vertices, u32 vertexCount, const void* indices, u32 primitiveCount,
                                 EVertexType vertexType, EPrimitiveType primitiveType, EIndexType indexType)
{
    if (!primitiveCountAllowed(primitiveCount))
        return;
    // The base class is called before the checks below, so it also sees draws that are then given
    // up.
    CNullDriver::drawPrimitives(vertices, vertexCount, indices, primitiveCount, vertexType, primitiveType,
                                indexType);
    // Everything is drawn from memory: both lists are needed.
    if (!device || vertexCount == 0 || primitiveCount == 0 || !vertices || !indices)
        return;

    // The device takes 16-bit lists only. A 32-bit list whose indices all
    // fit is narrowed; any other is not drawn.
    std::vector<u16> narrowed;
    if (indexType == EIT_32BIT) {
        const u64 entries = indexEntries(primitiveType, primitiveCount);
        const u32* wide = static_cast<const u32*>(indices);
        narrowed.resize(static_cast<size_t>(entries));
        for (u64 i = 0; i < entries; ++i) {
            // 65535 is the largest index that fits. A single 65536 gives up the whole draw, before
            // any device state has been touched.
            if (wide[i] > 0xffff) {
                os::logMessage("Direct3D8 draws 16-bit index lists only; a list with larger indices was not drawn.",
                               ELL_WARNING);
                return;
            }
            narrowed[static_cast<size_t>(i)] = static_cast<u16>(wide[i]);
        }
        // From here on the pointer refers to the vector's storage, which is why the vector is
        // declared outside this block: it must live until the last draw call.
        indices = narrowed.data();
    }

    if (!selectVertexFormat(vertexType))
        return;
    const u32 stride = strideOf(vertexType);
    if (!apply3DStates())
        return;

    // The lambda captures by reference and so uses the narrowed list when there is one. The device
    // is done with user memory when the call returns, so nothing has to be kept afterwards.
    const auto draw = [&](d3d9::EPrimitiveType type) {
        device->DrawIndexedPrimitiveUP(type, 0, vertexCount, primitiveCount, indices, FMT_INDEX16, vertices, stride);
    };
    switch (primitiveType) {
    case EPT_POINTS:
    case EPT_POINT_SPRITES:
        drawPointList(device, material.StrokeWidth, primitiveType == EPT_POINT_SPRITES, draw);
        break;
    case EPT_LINE_STRIP: draw(PT_LINESTRIP); break;
    case EPT_LINE_LOOP: {
        // With three primitives and entries 5, 6, 7, 8, the strip draws 5-6, 6-7 and 7-8, and the
        // extra line then joins 8 and 5.
        draw(PT_LINESTRIP);
        // The closing line joins the vertices the first and the last index
        // entries name, which are vertex numbers only for 0, 1, 2...
        u16 closing[2];
        closingLineIndices(indices, primitiveCount, closing);
        device->DrawIndexedPrimitiveUP(PT_LINELIST, 0, vertexCount, 1, closing, FMT_INDEX16, vertices, stride);
        break;
    }
    case EPT_LINES: draw(PT_LINELIST); break;
    case EPT_TRIANGLE_STRIP: draw(PT_TRIANGLESTRIP); break;
    case EPT_TRIANGLE_FAN: draw(PT_TRIANGLEFAN); break;
    case EPT_TRIANGLES: draw(PT_TRIANGLELIST); break;
    default: break; // quad strips, quads and polygons: the device has none
    }
}

void CD3D8Driver::drawLine3D(const core::vector3df& start, const core::vector3df& end, SColor color)
{
    if (!device)
        return;
    selectVertexFormat(EVT_STANDARD);
    apply3DStates();
    // The line is drawn with whatever material was set last. Its vertices carry only position and
    // colour; normals and texture coordinates are zero.
    const S3DVertex v[2] = {S3DVertex(start, core::vector3df(0, 0, 0), color, core::vector2df(0, 0)),
                            S3DVertex(end, core::vector3df(0, 0, 0), color, core::vector2df(0, 0))};
    device->DrawPrimitiveUP(PT_LINELIST, 1, v, sizeof(S3DVertex));
}

} // namespace ulx::video
