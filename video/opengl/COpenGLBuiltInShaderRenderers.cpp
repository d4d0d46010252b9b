/*
 * Supplies the assembly program texts of the normal map, parallax map and two-texture blend
 * materials, and the constants that the first two read. Each constructor calls load, which borrows
 * the programs of the first material type in its family or has them compiled, and registers the
 * renderer. A renderer is its own callback: setConstants passes matrices, lights and material
 * values to fixed registers. The register numbers in the texts and in the setting code, and the
 * outputs of a vertex program and the inputs of its fragment program, have to be changed together.
 */
#include "video/opengl/COpenGLBuiltInShaderRenderers.h"

#include "foundation/core/CMatrix4.h"
#include "video/IMaterialRendererServices.h"
#include "video/IVideoDriver.h"
#include "video/SLight.h"
#include "video/SMaterial.h"
#include "video/opengl/COpenGLDriver.h"

#include <string>

namespace ulx::video {

namespace {

// ---- program texts -------------------------------------------------------------
// Vertex programs keep to one program parameter per instruction, which some
// implementations of the extension require: constants go through temporaries.

// Clip position, the normal, tangent and binormal scaled by the sums of the
// world rows (the materials' own transform, not a rotation), and the world
// position.
const char* const vertexPrologue = "!!ARBvp1.0\n"
                                   "ATTRIB inPos = vertex.position;\n"
                                   "ATTRIB inColor = vertex.color;\n"
                                   "ATTRIB inNormal = vertex.normal;\n"
                                   "ATTRIB inTexCoord = vertex.texcoord[0];\n"
                                   "ATTRIB inTangent = vertex.texcoord[1];\n"
                                   "ATTRIB inBinormal = vertex.texcoord[2];\n"
                                   "PARAM mvp[4] = { state.matrix.mvp };\n"
                                   "PARAM world[4] = { program.local[0..3] };\n"
                                   "PARAM ones = { 1, 1, 1, 1 };\n"
                                   "PARAM halves = { 0.5, 0.5, 0.5, 0.5 };\n"
                                   "TEMP one, half, scale, n, t, b, wpos, l, v, d;\n"
                                   "MOV one, ones;\n"
                                   "MOV half, halves;\n"
                                   "DP4 result.position.x, mvp[0], inPos;\n"
                                   "DP4 result.position.y, mvp[1], inPos;\n"
                                   "DP4 result.position.z, mvp[2], inPos;\n"
                                   "DP4 result.position.w, mvp[3], inPos;\n"
                                   "DP3 scale.x, world[0], one;\n"
                                   "DP3 scale.y, world[1], one;\n"
                                   "DP3 scale.z, world[2], one;\n"
                                   "MUL n.xyz, inNormal, scale;\n"
                                   "MUL t.xyz, inTangent, scale;\n"
                                   "MUL b.xyz, inBinormal, scale;\n"
                                   "DP4 wpos.x, world[0], inPos;\n"
                                   "DP4 wpos.y, world[1], inPos;\n"
                                   "DP4 wpos.z, world[2], inPos;\n"
                                   "DP4 wpos.w, world[3], inPos;\n"
                                   "MOV result.texcoord[0], inTexCoord;\n";

// The tangent-space vector from the world position to register `from`,
// normalised, into v.
std::string tangentSpaceVector(int from)
{
    // The generated code leaves the unnormalised vector in l, which lightSlot goes on to use for
    // the distance. v.w is scratch space: it holds the squared length, then its reciprocal root,
    // and does not end up as a usable fourth component.
    const std::string r = "program.local[" + std::to_string(from) + "]";
    return "SUB l, " + r + ", wpos;\n"
           "DP3 v.x, t, l;\n"
           "DP3 v.y, b, l;\n"
           "DP3 v.z, n, l;\n"
           "DP3 v.w, v, v;\n"
           "RSQ v.w, v.w;\n"
           "MUL v.xyz, v, v.w;\n";
}

// Light slot k: its vector mapped to 0..1 into texture coordinates
// `vectorOut`, its colour times radius / distance into `colourOut`.
std::string lightSlot(int k, int vectorOut, const std::string& colourOut, bool clamp)
{
    // Slot k reads its position from register 12 + 2k and its colour from 13 + 2k, so slot 3 uses
    // 18 and 19. setSharedConstants fills the same pairs counting from EBPR_LIGHTS, and the two
    // numberings must agree.
    const std::string colour = "program.local[" + std::to_string(13 + 2 * k) + "]";
    std::string s = tangentSpaceVector(12 + 2 * k);
    // Halving and adding 0.5 takes -1 to 0, 0 to 0.5 and 1 to 1; the fragment programs undo it by
    // doubling and subtracting 1.
    s += "MAD result.texcoord[" + std::to_string(vectorOut) + "].xyz, v, half, half;\n";
    // The colour's w holds 1 / radius², so d.x becomes distance² / radius² and its reciprocal root
    // is radius / distance. With a radius of 100, a distance of 50 gives 0.25 and then a factor of
    // 2, and a distance of 200 gives 4 and then 0.5.
    s += "DP3 d.x, l, l;\n"
         "MUL d.x, d.x, " + colour + ".w;\n"
         "RSQ d.x, d.x;\n"
         "MUL d.xyz, " + colour + ", d.x;\n";
    // Closer than the radius the factor exceeds 1, and MIN caps each colour channel there. The cap
    // matters for colours sent as texture coordinates, which are not limited to 0..1 the way
    // vertex colours are by default.
    s += clamp ? "MIN " + colourOut + ".xyz, d, one;\n" : "MOV " + colourOut + ".xyz, d;\n";
    return s;
}

std::string normalMapVertexProgram()
{
    // The prologue comes first because it declares the registers and computes n, t, b and wpos,
    // which every light slot reads. Vectors leave in texture coordinates 1, 2, 5 and 6, and the
    // colours of slots 2 and 3 in 3 and 4, exactly where the fragment program picks them up.
    std::string s = vertexPrologue;
    s += lightSlot(0, 1, "result.color.primary", true);
    s += lightSlot(1, 2, "result.color.secondary", true);
    s += lightSlot(2, 5, "result.texcoord[3]", true);
    s += lightSlot(3, 6, "result.texcoord[4]", true);
    // The light slots write only xyz of the primary colour, which leaves w free to carry the
    // vertex alpha.
    s += "MOV result.color.primary.w, inColor.w;\n"
         "END\n";
    return s;
}

// Normal and light vectors are expanded from 0..1 to -1..1, so a texel value of 0.5 means 0.
// DP3_SAT turns negative products into 0, so a light behind the surface adds nothing. The four lit
// colours and the ambient colour in local register 4 are summed before the base texture multiplies
// them; the alpha comes from the vertex, not from a texture.
const char* const normalMapFragmentProgram = "!!ARBfp1.0\n"
                                             "PARAM two = { 2, 2, 2, 2 };\n"
                                             "PARAM minusOne = { -1, -1, -1, -1 };\n"
                                             "TEMP n, base, l, d, sum;\n"
                                             "TXP n, fragment.texcoord[0], texture[1], 2D;\n"
                                             "MAD n, n, two, minusOne;\n"
                                             "TXP base, fragment.texcoord[0], texture[0], 2D;\n"
                                             "MAD l, fragment.texcoord[1], two, minusOne;\n"
                                             "DP3_SAT d, l, n;\n"
                                             "MUL sum, d, fragment.color.primary;\n"
                                             "MAD l, fragment.texcoord[2], two, minusOne;\n"
                                             "DP3_SAT d, l, n;\n"
                                             "MAD sum, d, fragment.color.secondary, sum;\n"
                                             "MAD l, fragment.texcoord[5], two, minusOne;\n"
                                             "DP3_SAT d, l, n;\n"
                                             "MAD sum, d, fragment.texcoord[3], sum;\n"
                                             "MAD l, fragment.texcoord[6], two, minusOne;\n"
                                             "DP3_SAT d, l, n;\n"
                                             "MAD sum, d, fragment.texcoord[4], sum;\n"
                                             "ADD sum, sum, program.local[4];\n"
                                             "MUL result.color.xyz, sum, base;\n"
                                             "MOV result.color.w, fragment.color.primary.w;\n"
                                             "END\n";

std::string parallaxMapVertexProgram()
{
    std::string s = vertexPrologue;
    // Two slots only, uncapped, because both of their colours leave as vertex colours. Texture
    // coordinate 3, a light colour in the normal map program, carries the eye vector here.
    s += lightSlot(0, 1, "result.color.primary", false);
    s += lightSlot(1, 2, "result.color.secondary", false);
    // The eye vector, y and z turned over, mapped to 0..1.
    s += tangentSpaceVector(EBPR_EYE);
    // v.w still holds the reciprocal length from the normalisation, so it is set to 1 before the
    // whole vector is scaled; w then maps to 1 * 0.5 + 0.5 = 1.
    s += "PARAM flips = { 1, -1, -1, 1 };\n"
         "TEMP flip;\n"
         "MOV flip, flips;\n"
         "MOV v.w, one.w;\n"
         "MUL v, v, flip;\n"
         "MAD result.texcoord[3], v, half, half;\n"
         "MOV result.color.primary.w, inColor.w;\n"
         "END\n";
    return s;
}

// The height (normal map alpha) moves the coordinates along the eye vector.
const char* const parallaxMapFragmentProgram = "!!ARBfp1.0\n"
                                               "PARAM two = { 2, 2, 2, 2 };\n"
                                               "PARAM minusOne = { -1, -1, -1, -1 };\n"
                                               "TEMP h, eye, tc, n, base, l, d, sum;\n"
                                               "TEX h, fragment.texcoord[0], texture[1], 2D;\n"
                                               "MAD h, h, two, minusOne;\n"
                                               "MUL h, h, program.local[0];\n"
                                               "MAD eye, fragment.texcoord[3], two, minusOne;\n"
                                               "MAD tc, eye, h.w, fragment.texcoord[0];\n"
                                               "TEX base, tc, texture[0], 2D;\n"
                                               "TEX n, tc, texture[1], 2D;\n"
                                               "MAD n, n, two, minusOne;\n"
                                               "MAD l, fragment.texcoord[1], two, minusOne;\n"
                                               "DP3_SAT d, l, n;\n"
                                               "MUL sum, d, fragment.color.primary;\n"
                                               "MAD l, fragment.texcoord[2], two, minusOne;\n"
                                               "DP3_SAT d, l, n;\n"
                                               "MAD sum, d, fragment.color.secondary, sum;\n"
                                               "MUL result.color.xyz, sum, base;\n"
                                               "MOV result.color.w, fragment.color.primary.w;\n"
                                               "END\n";

// Layer 1 over layer 0 by the vertex alpha, times the lit vertex colour.
const char* const twoTextureBlendFragmentProgram = "!!ARBfp1.0\n"
                                                   "OPTION ARB_fog_exp;\n"
                                                   "TEMP c0, c1, c;\n"
                                                   "TEX c0, fragment.texcoord[0], texture[0], 2D;\n"
                                                   "TEX c1, fragment.texcoord[0], texture[1], 2D;\n"
                                                   "LRP c, fragment.color.primary.w, c1, c0;\n"
                                                   "MUL result.color, fragment.color.primary, c;\n"
                                                   "END\n";

void setVector(IMaterialRendererServices* services, s32 reg, f32 x, f32 y, f32 z, f32 w)
{
    const f32 v[4] = {x, y, z, w};
    services->setVertexShaderConstant(v, reg, 1);
}

} // namespace

// ---- shared ------------------------------------------------------------------------

COpenGLBuiltInShaderRenderer::COpenGLBuiltInShaderRenderer(COpenGLDriver* driver, IMaterialRenderer* baseRenderer)
    : COpenGLShaderMaterialRenderer(driver, nullptr, baseRenderer, 0)
{
    // Its own callback, never referenced: a reference to itself would keep
    // it alive for ever.
    CallBack = this;
}

COpenGLBuiltInShaderRenderer::~COpenGLBuiltInShaderRenderer()
{
    // Cleared before the base destructor runs, because this callback never took a reference and so
    // has none to give back.
    CallBack = nullptr;
    // Programs borrowed in load belong to the renderer of the family's first type. They are dealt
    // with here, ahead of the base destructor, with false passed for them.
    if (!CompiledShaders)
        releasePrograms(false);
}

bool COpenGLBuiltInShaderRenderer::programsSupported() const
{
    // Both features are required of every renderer here, even of the two-texture blend, which has
    // no vertex program.
    return Driver->supportsFeature(17) && Driver->supportsFeature(16);
}

s32 COpenGLBuiltInShaderRenderer::renderSupport() const
{
    // The result runs against a boolean reading: 0 means that the programs can be used, 1 that
    // they cannot.
    return programsSupported() ? 0 : 1;
}

// Kind is the calling class itself. The cast succeeds only if the renderer registered under
// firstType is of that class, so later types of a family share one pair of programs. While the
// first type is being built the cast finds no such renderer, and the texts are compiled instead.
template <class Kind>
void COpenGLBuiltInShaderRenderer::load(s32& outMaterialType, s32 firstType, const char* vertexProgram,
                                        const char* pixelProgram)
{
    // -1 stands for "not registered yet". It is still there after programs were borrowed, after an
    // init that set no id and when programs are unsupported, and all three cases reach the
    // registration at the end.
    outMaterialType = -1;
    if (programsSupported()) {
        if (Kind* first = dynamic_cast<Kind*>(Driver->materialRendererAt(static_cast<u32>(firstType)))) {
            VertexProgram = first->vertexProgram();
            PixelProgram = first->fragmentProgram();
            // Marks the programs as another renderer's, which the destructor checks.
            CompiledShaders = false;
        } else {
            init(outMaterialType, vertexProgram, pixelProgram);
        }
    }
    // Without programs the type still keeps its id and draws as its base.
    if (outMaterialType == -1)
        outMaterialType = Driver->registerMaterialRenderer(this, nullptr);
}

void COpenGLBuiltInShaderRenderer::setSharedConstants(IMaterialRendererServices* services,
                                                      const SLight* const* lights, u32 slots)
{
    IVideoDriver* driver = services->videoDriver();
    const core::matrix4& world = driver->matrix(ETS_WORLD);
    // Transposed so that each of the four registers holds one matrix row, the form in which the
    // prologue takes its dot products with the vertex position.
    services->setVertexShaderConstant(world.transposed().M, EBPR_WORLD, 4);
    // Read from the right: the world matrix is applied first, then the view, then the projection.
    const core::matrix4 all = driver->matrix(ETS_PROJECTION) * driver->matrix(ETS_VIEW) * world;
    services->setVertexShaderConstant(all.transposed().M, EBPR_WORLD_VIEW_PROJ, 4);

    for (u32 k = 0; k < slots; ++k) {
        // Two registers per slot, position then colour, in step with the numbering in lightSlot.
        const s32 reg = EBPR_LIGHTS + 2 * static_cast<s32>(k);
        const SLight* light = lights[k];
        if (!light) {
            // An empty slot still runs through the vertex program, so it needs values that add no
            // light: black does that. The colour's w is 1 rather than 0 because lightSlot
            // multiplies the squared distance by it before RSQ, and 0 would make that operand zero
            // at every vertex.
            setVector(services, reg, 0, 0, 0, 1);
            setVector(services, reg + 1, 0, 0, 0, 1);
            continue;
        }
        const core::vector3df& p = light->Position;
        setVector(services, reg, p.X, p.Y, p.Z, 1);
        const SColorf& c = light->DiffuseColor;
        // The w component carries the attenuation factor: a radius of 100 gives 0.0001, which
        // lightSlot multiplies by the squared distance.
        setVector(services, reg + 1, c.r, c.g, c.b, 1.0f / (light->Radius * light->Radius));
    }
}

// ---- normal map --------------------------------------------------------------------

COpenGLNormalMapRenderer::COpenGLNormalMapRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                   IMaterialRenderer* baseRenderer)
    : COpenGLBuiltInShaderRenderer(driver, baseRenderer)
{
    // Held in a local so that the pointer from c_str() stays valid for the whole of load.
    const std::string vertex = normalMapVertexProgram();
    load<COpenGLNormalMapRenderer>(outMaterialType, EMT_NORMALMAP_SOLID, vertex.c_str(), normalMapFragmentProgram);
}

void COpenGLNormalMapRenderer::setConstants(IMaterialRendererServices* services, s32)
{
    IVideoDriver* driver = services->videoDriver();
    // Takes the first four point lights in the driver's order and packs them without gaps: a
    // directional light followed by two point lights fills slots 0 and 1 with the latter two.
    // Places left null become black slots in setSharedConstants.
    const SLight* lights[4] = {};
    u32 found = 0;
    for (u32 i = 0; i < driver->lightCount() && found < 4; ++i) {
        const SLight* light = driver->lightAt(i);
        if (light && light->LightType == ELT_POINT)
            lights[found++] = light;
    }
    setSharedConstants(services, lights, FourLights ? 4 : 2);
    const SColorf& a = driver->ambient();
    const f32 ambient[4] = {a.r, a.g, a.b, 1.0f};
    // Register 4 is the program.local[4] that the fragment program adds to the sum of the lights.
    services->setPixelShaderConstant(ambient, 4, 1);
}

// ---- parallax map ------------------------------------------------------------------

COpenGLParallaxMapRenderer::COpenGLParallaxMapRenderer(COpenGLDriver* driver, s32& outMaterialType,
                                                       IMaterialRenderer* baseRenderer)
    : COpenGLBuiltInShaderRenderer(driver, baseRenderer)
{
    const std::string vertex = parallaxMapVertexProgram();
    load<COpenGLParallaxMapRenderer>(outMaterialType, EMT_PARALLAXMAP_SOLID, vertex.c_str(),
                                     parallaxMapFragmentProgram);
}

void COpenGLParallaxMapRenderer::applyMaterialStates(const SMaterial& material, const SMaterial& lastMaterial,
                                                     bool resetAllStates, IMaterialRendererServices* services)
{
    // setConstants is not given the material, so the scale is remembered here. It is stored before
    // the base call, so it is already current for anything that call sets off.
    CurrentScale = material.Param1;
    COpenGLBuiltInShaderRenderer::applyMaterialStates(material, lastMaterial, resetAllStates, services);
}

void COpenGLParallaxMapRenderer::setConstants(IMaterialRendererServices* services, s32)
{
    IVideoDriver* driver = services->videoDriver();
    const u32 count = driver->lightCount();
    // The first two lights are taken whatever their type, unlike in the normal map renderer. Each
    // index is compared with the count before lightAt is called, and a missing light stays null.
    const SLight* lights[2] = {count > 0 ? driver->lightAt(0) : nullptr, count > 1 ? driver->lightAt(1) : nullptr};
    setSharedConstants(services, lights, 2);

    const core::matrix4& view = driver->matrix(ETS_VIEW);
    // The eye sits where the inverse view matrix sends the origin: a view that only shifts by (0,
    // 0, -10) puts it at (0, 0, 10). If the view cannot be inverted, the view matrix itself is
    // used in its place.
    core::matrix4 eye(view);
    if (!view.computeInverse(eye))
        eye = view;
    core::vector3df position(0, 0, 0);
    eye.transformPointInPlace(position);
    // The vertex program subtracts the world position of the vertex from this register to get the
    // eye vector.
    setVector(services, EBPR_EYE, position.X, position.Y, position.Z, 1);

    // 0 means "use the default", so a material cannot ask for no displacement by setting Param1 to
    // 0. The fragment program maps the height to -1..1 before scaling: with a scale of 0.02, a
    // normal map alpha of 0.5 moves nothing and an alpha of 1 moves the coordinates by 0.02 times
    // the eye vector.
    const f32 s = CurrentScale == 0.0f ? defaultHeightScale : CurrentScale;
    const f32 scale[4] = {s, s, s, s};
    services->setPixelShaderConstant(scale, 0, 1);
}

// ---- two-texture blend ---------------------------------------------------------------

COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer::COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer(
    COpenGLDriver* driver, s32& outMaterialType, IMaterialRenderer* baseRenderer)
    : COpenGLBuiltInShaderRenderer(driver, baseRenderer)
{
    // Null means that this material brings no vertex program. The fragment program reads both
    // layers at the first texture coordinates and mixes them by the vertex alpha: 0 shows layer 0,
    // 1 shows layer 1, and 0.25 gives three quarters of layer 0 and one quarter of layer 1. The
    // same alpha also multiplies the alpha of the result.
    load<COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer>(outMaterialType, EMT_VERTEX_ALPHA_TWO_TEXTURE_BLEND,
                                                                  nullptr, twoTextureBlendFragmentProgram);
}

} // namespace ulx::video
