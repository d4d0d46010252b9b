/*
 * Builds a drawable node from one mesh buffer and a parsed shader, and replays the shader's stages
 * on every draw. The constructor makes two copies of the geometry, Reference for reading and
 * Working for writing, then loads a texture list for each shader group. animate stores the time in
 * seconds, registerForDrawing picks one render pass, and draw lets applyStage rewrite Working from
 * Reference before it submits each textured stage. Since each deformation starts again from
 * Reference, nothing adds up from frame to frame. Working itself is shared by the stages, so
 * whatever one stage does not rewrite is carried over from the one before.
 */
#include "scene/nodes/CQuake3ShaderSceneNode.h"

#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/loaders/Quake3Shader.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstring>

namespace ulx::scene {

namespace {

// The values double as indices into the word list in stageKeyword, so both must keep the same
// order.
enum EStageKeyword : s32 { TCMOD = 0, DEFORMVERTEXES = 1, RGBGEN = 2, TCGEN = 3, MAP = 4 };
// These must equal the numbers that matchKeyword returns for Q3K_STAGE_FUNCTION, because
// applyStage switches on that result directly. Results without a case here fall to the empty
// default.
enum EStageFunction : s32 {
    SCROLL = 0,
    SCALE = 1,
    ROTATE = 2,
    STRETCH = 3,
    TURB = 4,
    WAVE = 5,
    IDENTITY = 6,
    VERTEX = 7,
    TEXTURE = 8,
    LIGHTMAP = 9,
    ENVIRONMENT = 10,
    DOLLAR_LIGHTMAP = 11,
    BULGE = 12,
    AUTOSPRITE = 13
};

// Returns the EStageKeyword for a variable name, or -1 for the many variables applyStage has no
// use for, such as blendfunc. "map" is in the list only so that a $lightmap argument can choose
// the texture coordinates.
s32 stageKeyword(const core::stringc& name)
{
    static const char* const words[] = {"tcmod", "deformvertexes", "rgbgen", "tcgen", "map"};
    for (s32 k = 0; k < 5; ++k)
        if (name.equalsText(words[k]))
            return k;
    return -1;
}

// Returns a reference, so a null group needs a lasting object to refer to, which emptyValue
// supplies.
const core::stringc& valueOf(const quake3::SVarGroup* group, const char* name)
{
    return group ? group->valueOf(name) : quake3::emptyValue();
}

} // namespace

// Both buffers start with the one reference that the destructor gives back. A null shader is
// accepted: the node then has no stages and draw returns early.
CQuake3ShaderSceneNode::CQuake3ShaderSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                               io::IFileSystem* fileSystem, const IMeshBuffer* source,
                                               const quake3::SShader* shader)
    : ISceneNode(parent, sceneManager, id), Working(new SMeshBuffer()), Reference(new SMeshBufferLightMap()),
      Shader(shader)
{
    setDebugName("CQuake3ShaderSceneNode");
    if (Shader)
        Name = Shader->name;
    // Has to come before loadStageTextures, which takes the $lightmap texture from the material
    // copied into Reference.
    copyBuffer(source);
    loadStageTextures(fileSystem);
    AutomaticCulling = EAC_BOX;
}

// The buffers are released rather than deleted, so a holder with a reference of its own can keep
// one beyond the node.
CQuake3ShaderSceneNode::~CQuake3ShaderSceneNode()
{
    Working->releaseReference();
    Reference->releaseReference();
}

// Bounds every loop that reads Reference and writes Working. Taking the smaller size keeps both
// accesses in range even if the two arrays should differ.
u32 CQuake3ShaderSceneNode::vertexCount() const
{
    return std::min(Working->Vertices.size(), Reference->Vertices.size());
}

// Fills both buffers from the source and moves the node to the middle of the geometry. With a null
// source, or one without readable vertices, the buffers stay empty and the node keeps its
// position.
void CQuake3ShaderSceneNode::copyBuffer(const IMeshBuffer* source)
{
    if (!source)
        return;
    Working->Material = source->material();
    Reference->Material = source->material();

    const u32 count = source->vertexCount();
    const u32 stride = video::vertexPitchOf(source->vertexType());
    const u8* vertices = static_cast<const u8*>(source->vertices());
    if (stride == 0 || (!vertices && count > 0))
        return;
    const bool twoCoords = source->vertexType() == video::EVT_2TCOORDS;
    Reference->Vertices.resizeBuffer(count);
    Working->Vertices.resizeBuffer(count);
    for (u32 i = 0; i < count; ++i) {
        video::S3DVertex2TCoords v;
        if (twoCoords) {
            // Vertices are copied bytewise at the source's own stride, so the raw buffer need not
            // be aligned for the vertex type.
            std::memcpy(static_cast<void*>(&v), vertices + size_t(i) * stride, sizeof(v));
        } else {
            video::S3DVertex front;
            std::memcpy(static_cast<void*>(&front), vertices + size_t(i) * stride, sizeof(front));
            v = video::S3DVertex2TCoords(front);
        }
        Reference->Vertices.append(v);
        // Working starts out white with the first set of coordinates. The original colour and the
        // second set survive only in Reference, where generateColours and generateTexCoords fetch
        // them.
        Working->Vertices.append(video::S3DVertex(v.position, v.normal, video::SColor(0xffffffff), v.texCoords));
    }

    // Whole triangles whose indices name vertices of the buffer, so that a
    // draw never reads past the copies.
    const bool wide = source->indexType() == video::EIT_32BIT;
    const void* indices = source->indices();
    // Rounds down to whole triangles: 8 indices give 6. A source without an index array gives
    // none.
    const u32 indexCount = indices ? source->indexCount() / 3 * 3 : 0;
    for (u32 t = 0; t < indexCount; t += 3) {
        u32 triangle[3];
        bool fits = true;
        for (u32 c = 0; c < 3; ++c) {
            triangle[c] = wide ? static_cast<const u32*>(indices)[t + c] : static_cast<const u16*>(indices)[t + c];
            // The copies hold 16-bit indices, so a larger one cannot be kept even if the vertex
            // exists. Cast to u16, 65536 would become 0 and pull the triangle to the wrong vertex;
            // the whole triangle is dropped instead.
            fits = fits && triangle[c] < count && triangle[c] <= 0xffff;
        }
        if (!fits)
            continue;
        for (u32 c = 0; c < 3; ++c) {
            Working->Indices.append(u16(triangle[c]));
            Reference->Indices.append(u16(triangle[c]));
        }
    }

    // The geometry is moved around the node's origin, the node to its centre.
    Working->recalculateBoundingBox();
    // With X running from 100 to 140 the node goes to 120 and the vertices to -20 to 20. The world
    // matrix set in draw puts them back in place.
    const core::vector3df centre = Working->BoundingBox.center();
    setPositionRaw(centre);
    for (auto& v : Working->Vertices)
        v.position -= centre;
    for (auto& v : Reference->Vertices)
        v.position -= centre;
    // The first box was in the source's coordinates. Culling and the debug box need it around the
    // new origin.
    Working->recalculateBoundingBox();
    Reference->recalculateBoundingBox();
}

// Gives each shader group one Stages entry with the same index, which draw and isTransparent rely
// on. The three passes set a precedence: map first, then animmap, then clampmap, the later two
// only for stages still without textures.
void CQuake3ShaderSceneNode::loadStageTextures(io::IFileSystem* fileSystem)
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    const u32 groups = Shader ? Shader->groupCount() : 0;
    Stages.assign(groups, SQ3Texture());
    const core::stringc base;
    for (u32 i = 0; i < groups; ++i) {
        const core::stringc& map = Shader->group(i)->valueOf("map");
        if (map.empty())
            continue;
        // The lightmap is no file but the second texture layer of the source material. It is
        // appended even if null, so the stage still counts as textured and is drawn.
        if (map.equalsText("$lightmap"))
            Stages[i].textures.append(Reference->Material.layerTexture(1));
        else
            quake3::loadTextureList(base, Stages[i].textures, map, 0, fileSystem, driver);
    }
    for (u32 i = 0; i < groups; ++i) {
        const core::stringc& animmap = Shader->group(i)->valueOf("animmap");
        if (!Stages[i].textures.empty() || animmap.empty())
            continue;
        // The frequency comes first in the text; parsing it moves position to where the texture
        // names begin.
        u32 position = 0;
        const f32 frequency = quake3::parseNextFloat(animmap, position);
        // applyStage takes a frequency of 0 as "not animated", so zero, negative and NaN input is
        // raised to a tiny positive value. At 0.0001 the second texture is due after 10000
        // seconds.
        Stages[i].frequency = frequency > 0.0001f ? frequency : 0.0001f;
        quake3::loadTextureList(base, Stages[i].textures, animmap, position, fileSystem, driver);
    }
    for (u32 i = 0; i < groups; ++i) {
        const core::stringc& clampmap = Shader->group(i)->valueOf("clampmap");
        if (!Stages[i].textures.empty() || clampmap.empty())
            continue;
        Stages[i].textureWrap = 1;
        quake3::loadTextureList(base, Stages[i].textures, clampmap, 0, fileSystem, driver);
    }
}

// A "surfaceparm trans" in group 1 settles the matter. Otherwise the first stage with textures
// decides alone, and later stages are not consulted.
bool CQuake3ShaderSceneNode::isTransparent() const
{
    if (!Shader)
        return false;
    if (const quake3::SVarGroup* global = Shader->group(1))
        if (global->isDefined("surfaceparm", "trans"))
            return true;
    for (u32 i = 0; i < Stages.size(); ++i) {
        if (Stages[i].textures.empty())
            continue;
        quake3::SBlendState blend;
        quake3::parseBlendState(Shader->group(i)->valueOf("blendfunc"), blend);
        quake3::parseBlendState(Shader->group(i)->valueOf("alphafunc"), blend);
        return blend.isTransparent;
    }
    return false;
}

// The node is registered for a single pass, so all its stages are drawn there, blended or not.
// draw asks for the current pass to decide on depth writes.
void CQuake3ShaderSceneNode::registerForDrawing()
{
    if (!Visible)
        return;
    SceneManager->registerNodeForPass(this, isTransparent() ? ESNRP_TRANSPARENT : ESNRP_SOLID);
    ISceneNode::registerForDrawing();
}

void CQuake3ShaderSceneNode::animate(const u32 timeMs)
{
    // Shader frequencies count per second: 2500 ms becomes 2.5.
    Time = f32(timeMs) * 0.001f;
    ISceneNode::animate(timeMs);
}

// Every index returns the same object, Working's material, with layer 0 exchanged. A later call
// therefore changes what an earlier pointer shows. draw fills a material of its own instead of
// using this one.
video::SMaterial* CQuake3ShaderSceneNode::material(const u32 i)
{
    if (i >= Stages.size())
        return nullptr;
    const SQ3Texture& stage = Stages[i];
    Working->Material.setLayerTexture(0, nullptr);
    if (!stage.textures.empty())
        Working->Material.setLayerTexture(0, stage.textures[stage.currentIndex % stage.textures.size()]);
    return &Working->Material;
}

void CQuake3ShaderSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver || !Shader)
        return;
    const bool transparentPass = SceneManager->currentPass() == ESNRP_TRANSPARENT;

    video::SMaterial material;
    material.Lighting = false;
    material.GouraudShading = true;
    material.ZWriteEnable = true;
    material.ZBuffer = video::EZB_LESS_EQUAL;
    material.setLayerTexture(1, nullptr);
    material.BackfaceCulling = quake3::isCullingEnabled(valueOf(Shader->group(1), "cull"));

    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    // Counts stages actually submitted, so groups without textures do not use up the first stage's
    // depth write.
    u32 drawn = 0;
    for (u32 s = 0; s < Stages.size(); ++s) {
        core::matrix4 textureMatrix;
        // Runs before the texture check on purpose: a group without textures can still carry
        // deformvertexes, and its result stays in Working for the stages after it.
        applyStage(s, textureMatrix);
        const SQ3Texture& stage = Stages[s];
        if (stage.textures.empty())
            continue;
        const quake3::SVarGroup* group = Shader->group(s);
        material.setLayerTexture(0, stage.textures[stage.currentIndex % stage.textures.size()]);
        material.ZBuffer = static_cast<u8>(quake3::parseDepthTest(group->valueOf("depthfunc")));
        // The first stage drawn fills the depth buffer in the solid pass.
        material.ZWriteEnable = group->getIndex("depthwrite") >= 0 || (drawn == 0 && !transparentPass);
        quake3::SBlendState blend;
        // Both functions are parsed into the same state, in the order isTransparent uses, so that
        // the pass and the material type rest on the same reading.
        quake3::parseBlendState(group->valueOf("blendfunc"), blend);
        quake3::parseBlendState(group->valueOf("alphafunc"), blend);
        material.Type = static_cast<video::EMaterialType>(blend.type);
        material.Param1 = blend.param;
        material.Layers[0].TextureWrap = static_cast<video::ETextureWrap>(stage.textureWrap);
        material.Layers[0].setTextureMatrix(textureMatrix);
        driver->setCurrentMaterial(material);
        driver->renderMeshBuffer(Working);
        ++drawn;
    }

    if (DebugDataVisible & 1) {
        video::SMaterial plain;
        plain.Lighting = false;
        driver->setCurrentMaterial(plain);
        driver->drawBox3D(Working->BoundingBox, video::SColor(0x00ffffff));
    }
}

// Picks the stage's current texture, then walks the group's variables in their written order,
// changing Working and multiplying each tcmod into textureMatrix. The caller has to submit Working
// before the next stage is applied, since that overwrites it.
void CQuake3ShaderSceneNode::applyStage(const u32 s, core::matrix4& textureMatrix)
{
    SQ3Texture& stage = Stages[s];
    if (stage.frequency != 0.0f && !stage.textures.empty()) {
        // With 10 textures per second at 1.25 s, 12 frames have passed; in a list of 8 that
        // selects index 4.
        const f64 frames = std::floor(f64(stage.frequency) * f64(Time));
        const f64 count = f64(stage.textures.size());
        // fmod keeps a huge or negative frame count inside the list.
        const f64 index = std::isfinite(frames) ? std::fmod(frames, count) : 0.0;
        stage.currentIndex = index >= 0 ? u32(index) : u32(index + count);
    }
    const quake3::SVarGroup* group = Shader->group(s);
    core::matrix4 m;
    quake3::SWaveForm wave;
    for (const quake3::SVariable& variable : group->Variable) {
        const s32 keyword = stageKeyword(variable.name);
        if (keyword < 0)
            continue;
        wave.keyword = keyword;
        // Each tcmod builds its own matrix from scratch; otherwise the values of the one before
        // would be multiplied in a second time.
        if (keyword == TCMOD)
            m.makeIdentity();
        const core::stringc& content = variable.content;
        u32 p = 0;
        // p is the reading position in the text and is handed from one parse to the next, so
        // parameters have to be read in the order they are written.
        const s32 function = quake3::matchKeyword(quake3::Q3K_STAGE_FUNCTION, content, p);
        wave.function = function;
        switch (function) {
        case SCROLL: {
            // Two separate statements fix the reading order, which the arguments of a single call
            // would not. A speed of 0.1 has moved the texture by 0.25 after 2.5 s.
            const f32 sx = quake3::parseNextFloat(content, p) * Time;
            const f32 sy = quake3::parseNextFloat(content, p) * Time;
            m[8] = sx;
            m[9] = sy;
            break;
        }
        case SCALE:
            m[0] = quake3::parseNextFloat(content, p);
            m[5] = quake3::parseNextFloat(content, p);
            break;
        case ROTATE: {
            const f32 a = quake3::parseNextFloat(content, p) * 0.017453292f * Time;
            const f32 sa = std::sin(a), ca = std::cos(a);
            m[0] = ca;
            m[1] = sa;
            m[4] = -sa;
            m[5] = ca;
            // The offsets keep the texture's middle fixed. At 90 degrees they are 1 and 0, and the
            // point (0.5, 0.5) maps to (-0.5 + 1, 0.5 + 0), which is itself.
            m[8] = 0.5f + 0.5f * sa - 0.5f * ca;
            m[9] = 0.5f - 0.5f * (ca + sa);
            break;
        }
        case STRETCH:
        case TURB:
        case WAVE:
            wave.wave = 0;
            // Only the deformvertexes form has a spread in front of the waveform. Reading one for
            // rgbgen would swallow part of its waveform.
            if (function == WAVE && keyword == DEFORMVERTEXES)
                wave.spread = quake3::parseNextFloat(content, p);
            quake3::parseWaveForm(content, wave, p);
            if (function == STRETCH) {
                // The wave gives the apparent size, so coordinates are scaled by its inverse
                // around the middle. A wave value of 2 gives v = 0.5 and offset 0.25, so 0 to 1
                // becomes 0.25 to 0.75 and the image looks twice as large.
                const f32 v = 1.0f / wave.evaluate(Time);
                m[0] = v;
                m[5] = v;
                m[8] = 0.5f - 0.5f * v;
                m[9] = 0.5f - 0.5f * v;
            } else if (function == WAVE) {
                if (keyword == DEFORMVERTEXES)
                    deformWave(wave);
                else
                    generateColours(function, wave);
            }
            break;
        case IDENTITY:
        case VERTEX:
            wave.wave = 0;
            generateColours(function, wave);
            break;
        case TEXTURE:
        case LIGHTMAP:
        case ENVIRONMENT: wave.tcgen = function; break;
        // Reached through "map $lightmap": a stage showing the lightmap needs the second set of
        // coordinates without a tcgen of its own.
        case DOLLAR_LIGHTMAP: wave.tcgen = LIGHTMAP; break;
        case BULGE:
            wave.base = quake3::parseNextFloat(content, p);
            wave.amplitude = quake3::parseNextFloat(content, p);
            wave.frequency = quake3::parseNextFloat(content, p);
            deformBulge(wave);
            break;
        case AUTOSPRITE: deformAutosprite(); break;
        default: break;
        }
        if (keyword == TCMOD)
            textureMatrix = textureMatrix * m;
    }
    // Done once after the loop, so the last variable that named a source wins.
    generateTexCoords(wave.tcgen);
}

// Moves each vertex along its normal by the wave, shifted in phase by its place, so that the
// surface ripples. With a spread of 100 a vertex at (20, 30, 0) runs 0.5 ahead in phase.
void CQuake3ShaderSceneNode::deformWave(quake3::SWaveForm& wave)
{
    wave.spread = 1.0f / wave.spread;
    // Kept aside because wave.phase is overwritten for each vertex; adding to it directly would
    // pile up the shifts.
    const f32 phase = wave.phase;
    const u32 n = vertexCount();
    for (u32 i = 0; i < n; ++i) {
        const video::S3DVertex2TCoords& r = Reference->Vertices[i];
        wave.phase = phase + (r.position.X + r.position.Y + r.position.Z) * wave.spread;
        Working->Vertices[i].position = r.position + r.normal * wave.evaluate(Time);
    }
}

// Like deformWave, but the phase follows the first texture coordinate, so the bulge travels along
// the texture's X direction. The speed goes into the time instead: frequency 3 at 2 s evaluates
// the wave at 0.6.
void CQuake3ShaderSceneNode::deformBulge(quake3::SWaveForm& wave)
{
    wave.wave = 0;
    wave.spread = 1.0f / wave.base;
    const f32 t = wave.frequency * 0.1f * Time;
    const f32 phase = wave.phase;
    const u32 n = vertexCount();
    for (u32 i = 0; i < n; ++i) {
        const video::S3DVertex2TCoords& r = Reference->Vertices[i];
        wave.phase = phase + r.texCoords.X * wave.spread;
        Working->Vertices[i].position = r.position + r.normal * wave.evaluate(t);
    }
}

// Turns each group of four vertices into a rectangle facing the camera, around the centre of the
// group's box. Without an active camera the positions stay as they are.
void CQuake3ShaderSceneNode::deformAutosprite()
{
    const ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
    if (!camera || !camera->viewFrustum())
        return;
    const core::matrix4& v = camera->viewFrustum()->Matrices[SCameraFrustum::ETS_VIEW];
    // The view matrix holds the camera's axes in its columns: right, up and forward. Forward is
    // negated so that the normal points back at the viewer.
    const core::vector3df normal(-v[2], -v[6], -v[10]);
    const core::vector3df right(v[0], v[4], v[8]);
    const core::vector3df up(v[1], v[5], v[9]);
    // Whole quads only; vertices of an incomplete last group stay put.
    const u32 n = vertexCount() / 4 * 4;
    for (u32 q = 0; q < n; q += 4) {
        core::aabbox3df box(Reference->Vertices[q].position);
        for (u32 k = 1; k < 4; ++k)
            box.includePoint(Reference->Vertices[q + k].position);
        const core::vector3df c = box.center();
        const core::vector3df half = box.extent() * 0.5f;
        const core::vector3df r = right * half.Z;
        const core::vector3df u = up * half.Y;
        // Vertices 0 and 1 get opposite corners, as do 2 and 3. The copied triangles refer to the
        // vertices by number, so changing this order would fold the quad.
        Working->Vertices[q].position = c + r + u;
        Working->Vertices[q + 1].position = c - r - u;
        Working->Vertices[q + 2].position = c + r - u;
        Working->Vertices[q + 3].position = c - r + u;
        for (u32 k = 0; k < 4; ++k)
            Working->Vertices[q + k].normal = normal;
    }
}

void CQuake3ShaderSceneNode::generateColours(const s32 function, const quake3::SWaveForm& wave)
{
    const u32 n = vertexCount();
    if (function == WAVE) {
        // Clamped while still a float, since converting a value outside the u32 range is
        // undefined. A wave of 0.5 gives 127, which goes into alpha as well as the colour
        // channels.
        const f32 scaled = std::floor(wave.evaluate(Time) * 255.0f);
        // NaN counts as 0.
        const u32 value = scaled > 255.0f ? 255u : (scaled > 0.0f ? u32(scaled) : 0u);
        const video::SColor colour(value, value, value, value);
        for (u32 i = 0; i < n; ++i)
            Working->Vertices[i].color = colour;
    } else if (function == IDENTITY) {
        for (u32 i = 0; i < n; ++i)
            Working->Vertices[i].color = video::SColor(0xffffffff);
    } else if (function == VERTEX) {
        for (u32 i = 0; i < n; ++i)
            Working->Vertices[i].color = Reference->Vertices[i].color;
    }
}

// Copies or computes the coordinates of Working; any other source value leaves them untouched.
void CQuake3ShaderSceneNode::generateTexCoords(const s32 source)
{
    const u32 n = vertexCount();
    if (source == TEXTURE) {
        for (u32 i = 0; i < n; ++i)
            Working->Vertices[i].texCoords = Reference->Vertices[i].texCoords;
    } else if (source == LIGHTMAP) {
        for (u32 i = 0; i < n; ++i)
            Working->Vertices[i].texCoords = Reference->Vertices[i].texCoords2;
    } else if (source == ENVIRONMENT) {
        const ICameraSceneNode* camera = SceneManager ? SceneManager->activeCamera() : nullptr;
        if (!camera || !camera->viewFrustum())
            return;
        const SCameraFrustum& frustum = *camera->viewFrustum();
        const core::matrix4& view = frustum.Matrices[SCameraFrustum::ETS_VIEW];
        const core::matrix4& inverse = frustum.Matrices[SCameraFrustum::ETS_VIEW_INVERSE];
        core::vector3df x(1, 0, 0), y(0, 1, 0);
        inverse.transformPointInPlace(x);
        inverse.transformPointInPlace(y);
        x.normalize();
        y.normalize();
        for (u32 i = 0; i < n; ++i) {
            core::vector3df d = Reference->Vertices[i].position;
            view.transformPointInPlace(d);
            d.normalize();
            // Both vectors have unit length, so each product lies in -1 to 1 and is mapped to 0 to
            // 1. The second one is flipped: a product of 0.5 gives 1 - 0.75 = 0.25.
            Working->Vertices[i].texCoords.set((d.dot(x) + 1.0f) * 0.5f, 1.0f - (d.dot(y) + 1.0f) * 0.5f);
        }
    }
}

} // namespace ulx::scene
