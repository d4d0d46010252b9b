/*
 * Translates the built-in material types into fixed-function OpenGL state. Each
 * applyMaterialStates first goes through setUp, which binds the textures, applies the common
 * states and reports whether the type-specific state must be written again; revertMaterialStates
 * then undoes what would disturb the next material. Texture environment and coordinate generation
 * belong to the active texture unit, so code that moves to unit 1 has to return to unit 0 before
 * it ends. Blending and the alpha test are not tied to a unit. registerBuiltInRenderers creates
 * the renderers in the order that fixes their ids.
 */
#include "video/opengl/COpenGLMaterialRenderers.h"

#include "video/IMaterialRendererServices.h"
#include "video/opengl/COpenGLBuiltInShaderRenderers.h"
#include "video/opengl/COpenGLDriver.h"

#include <GL/gl.h>
#include <GL/glext.h>

namespace ulx::video {

namespace {

// The operations and sources set by colourOp and alphaOp take effect only in this mode. OpenGL
// keeps them when the mode changes, so they come back into force the next time a unit enters it.
void combine()
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
}

// Sets only the operation and sources 0 and 1. Operands, source 2 and the RGB scale keep their
// values, so a renderer that changes one of those has to put it back itself.
void colourOp(GLint op, GLint first, GLint second)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, op);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, first);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, second);
}

// The second source may be left out for GL_REPLACE, which reads only the first.
void alphaOp(GLint op, GLint first, GLint second = GL_PREVIOUS_ARB)
{
    glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, op);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, first);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_ALPHA_ARB, second);
}

// This is OpenGL's initial mode, texture times incoming colour, and the state most reverts here go
// back to.
void modulate()
{
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

// Acts on the active unit, so callers select the unit first and must have the same one active when
// switching off. The generation mode may stay set, as it has no effect while generation is
// disabled.
void sphereMap(bool on)
{
    if (on) {
        glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
        glEnable(GL_TEXTURE_GEN_S);
        glEnable(GL_TEXTURE_GEN_T);
    } else {
        glDisable(GL_TEXTURE_GEN_S);
        glDisable(GL_TEXTURE_GEN_T);
    }
}

void alphaTest(f32 reference)
{
    glEnable(GL_ALPHA_TEST);
    // The comparison is strict: with a reference of 0.5 an 8-bit alpha of 128 (about 0.502) passes
    // and 127 (about 0.498) is dropped. With 0 only fully transparent fragments go.
    glAlphaFunc(GL_GREATER, reference);
}

// Unit 0 of the alpha-channel material: texture colour and alpha.
void alphaChannelUnit0(f32 reference)
{
    combine();
    colourOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    // The texture alone supplies the alpha, so vertex alpha affects neither the blending nor the
    // test; the vertex colour still tints the RGB part.
    alphaOp(GL_REPLACE, GL_TEXTURE);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    alphaTest(reference);
}

} // namespace

// ---- common ------------------------------------------------------------------------

bool COpenGLMaterialRenderer::multitexture() const
{
    // The pointer is tested along with the feature because selectUnit1 and selectUnit0 call it
    // without a check of their own.
    return Driver->supportsFeature(2) && Driver->pGlActiveTextureARB;
}

// On true unit 1 is active and the caller must call selectUnit0 when done. On false nothing was
// switched, so settings meant for unit 1 have to be skipped or they would land on unit 0.
bool COpenGLMaterialRenderer::selectUnit1() const
{
    if (!multitexture())
        return false;
    Driver->pGlActiveTextureARB(GL_TEXTURE1_ARB);
    return true;
}

void COpenGLMaterialRenderer::selectUnit0() const
{
    // Does nothing without multitexturing, where unit 0 is the only one in use, so it may be
    // called whatever selectUnit1 returned.
    if (multitexture())
        Driver->pGlActiveTextureARB(GL_TEXTURE0_ARB);
}

// Textures and common states are handled on every call, even when the result is false. The result
// covers only the type-specific state, which a caller may skip while the material type stays the
// same.
bool COpenGLMaterialRenderer::setUp(const SMaterial& material, const SMaterial& last, bool resetAll,
                                    IMaterialRendererServices* services, u32 layerCount, bool param1Too)
{
    Driver->disableTextures(layerCount);
    if (layerCount > 1)
        Driver->setActiveTexture(1, material.Layers[1].Texture);
    Driver->setActiveTexture(0, material.Layers[0].Texture);
    if (services)
        services->applyCommonStates(material, last, resetAll);
    // With param1Too a changed Param1 also counts: going from 0.1 to 0.5 within one type gives
    // true, so a renderer that uses it as alpha reference sets the new value.
    return resetAll || material.Type != last.Type || (param1Too && material.Param1 != last.Param1);
}

// ---- solid -------------------------------------------------------------------------

void COpenGLMaterialRenderer_SOLID::applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                                                       IMaterialRendererServices* services)
{
    if (setUp(m, last, reset, services, 1))
        modulate();
}

// Nothing to undo, as apply only selects the default modulate mode.
void COpenGLMaterialRenderer_SOLID::revertMaterialStates() {}

void COpenGLMaterialRenderer_SOLID_2_LAYER::applyMaterialStates(const SMaterial& m, const SMaterial& last,
                                                               bool reset, IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 2))
        return;
    // Without a second unit this block is skipped and the second layer is not blended in.
    if (selectUnit1()) {
        combine();
        alphaOp(GL_REPLACE, GL_PRIMARY_COLOR_ARB);
        // Interpolation gives source 0 * a + source 1 * (1 - a), where a is the vertex alpha
        // chosen by source 2 and its operand. Alpha 1 shows only the first layer, 0 only the
        // second, and 0.25 a quarter of the first with three quarters of the second.
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_INTERPOLATE_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_PREVIOUS_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_TEXTURE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE2_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_ALPHA);
        selectUnit0();
    }
}

void COpenGLMaterialRenderer_SOLID_2_LAYER::revertMaterialStates()
{
    if (selectUnit1()) {
        modulate();
        // Leaving combine mode does not reset the operand, so it is switched from alpha to colour
        // here; apply sets it to alpha again.
        glTexEnvi(GL_TEXTURE_ENV, GL_OPERAND2_RGB_ARB, GL_SRC_COLOR);
        selectUnit0();
    }
}

// ---- lightmaps -----------------------------------------------------------------------

void COpenGLMaterialRenderer_LIGHTMAP::applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                                                          IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 2))
        return;
    // Relies on the lit lightmap types lying next to each other in the enum. For the unlit ones
    // unit 0 outputs the plain texture and ignores the vertex colour.
    const bool lit = m.Type >= EMT_LIGHTMAP_LIGHT && m.Type <= EMT_LIGHTMAP_LIGHT_M4;
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, lit ? GL_MODULATE : GL_REPLACE);
    if (selectUnit1()) {
        combine();
        // Signed addition computes a + b - 0.5, so a lightmap value of 0.5 leaves the base colour
        // as it is, brighter values lighten it and darker ones darken it. The other types multiply
        // the two.
        colourOp(m.Type == EMT_LIGHTMAP_ADD ? GL_ADD_SIGNED_ARB : GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
        alphaOp(GL_MODULATE, GL_PREVIOUS_ARB, GL_PREVIOUS_ARB);
        // The scale multiplies the combined colour before it is clamped to 1: 0.5 * 0.6 = 0.3
        // becomes 0.6 for the M2 types and 1.2, clamped to 1, for the M4 types.
        f32 scale = 1.0f;
        if (m.Type == EMT_LIGHTMAP_M2 || m.Type == EMT_LIGHTMAP_LIGHT_M2)
            scale = 2.0f;
        else if (m.Type == EMT_LIGHTMAP_M4 || m.Type == EMT_LIGHTMAP_LIGHT_M4)
            scale = 4.0f;
        // Written even when it is 1, so that going from an M4 type to a plain one does not keep
        // the old factor.
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, scale);
        selectUnit0();
    }
}

void COpenGLMaterialRenderer_LIGHTMAP::revertMaterialStates()
{
    if (selectUnit1()) {
        // The scale outlives the change of mode; left at 2 or 4 it would brighten the next
        // material that combines on unit 1 without setting it, such as the detail map.
        glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
        modulate();
        selectUnit0();
    }
    // Unit 0 may have been left in GL_REPLACE by an unlit type.
    modulate();
}

void COpenGLMaterialRenderer_DETAIL_MAP::applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                                                            IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 2))
        return;
    if (selectUnit1()) {
        combine();
        // Mid-grey (0.5) in the detail texture changes nothing, 0.7 adds 0.2 and 0.3 takes 0.2
        // away.
        colourOp(GL_ADD_SIGNED_ARB, GL_PREVIOUS_ARB, GL_TEXTURE);
        selectUnit0();
    }
}

void COpenGLMaterialRenderer_DETAIL_MAP::revertMaterialStates() {}

// ---- reflections ---------------------------------------------------------------------

void COpenGLMaterialRenderer_SPHERE_MAP::applyMaterialStates(const SMaterial& m, const SMaterial& last, bool reset,
                                                            IMaterialRendererServices* services)
{
    if (setUp(m, last, reset, services, 1))
        sphereMap(true);
}

void COpenGLMaterialRenderer_SPHERE_MAP::revertMaterialStates()
{
    // If generation stayed enabled, the next material's own texture coordinates would be ignored.
    sphereMap(false);
}

void COpenGLMaterialRenderer_REFLECTION_2_LAYER::applyMaterialStates(const SMaterial& m, const SMaterial& last,
                                                                    bool reset, IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 2))
        return;
    if (selectUnit1()) {
        combine();
        colourOp(GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
    }
    // Placed outside the block on purpose: with unit 1 active the second layer becomes the
    // reflection, without multitexturing the generated coordinates go to the only unit.
    // selectUnit0 has to follow, not precede, this call.
    sphereMap(true);
    selectUnit0();
}

void COpenGLMaterialRenderer_REFLECTION_2_LAYER::revertMaterialStates()
{
    // Selects the unit the same way apply did, so sphereMap(false) reaches the unit on which
    // generation was enabled.
    if (selectUnit1())
        modulate();
    sphereMap(false);
    selectUnit0();
}

// ---- transparent ---------------------------------------------------------------------

void COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR::applyMaterialStates(const SMaterial& m, const SMaterial& last,
                                                                       bool reset,
                                                                       IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 1))
        return;
    // Gives source + destination * (1 - source), so 0.5 over 0.5 is 0.75, black leaves the
    // background untouched and the sum does not exceed 1. No alpha is involved.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
    modulate();
    glEnable(GL_BLEND);
}

void COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR::revertMaterialStates()
{
    // The blend function can stay, since the renderers here that enable blending set their own.
    glDisable(GL_BLEND);
}

void COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL::applyMaterialStates(const SMaterial& m,
                                                                           const SMaterial& last, bool reset,
                                                                           IMaterialRendererServices* services)
{
    // Param1 is the alpha test reference, so a change to it alone must also renew the state.
    if (setUp(m, last, reset, services, 1, true))
        alphaChannelUnit0(m.Param1);
}

void COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL::revertMaterialStates()
{
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

void COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF::applyMaterialStates(const SMaterial& m,
                                                                               const SMaterial& last, bool reset,
                                                                               IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 1))
        return;
    // The reference is fixed, so Param1 is not watched. Blending is not enabled here: a fragment
    // is either written whole or dropped.
    alphaTest(0.5f);
    modulate();
}

void COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF::revertMaterialStates()
{
    glDisable(GL_ALPHA_TEST);
}

void COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA::applyMaterialStates(const SMaterial& m, const SMaterial& last,
                                                                          bool reset,
                                                                          IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 1))
        return;
    combine();
    // Alpha is taken from the vertex colour alone; the texture's own alpha plays no part.
    alphaOp(GL_REPLACE, GL_PRIMARY_COLOR_ARB);
    colourOp(GL_MODULATE, GL_PRIMARY_COLOR_ARB, GL_TEXTURE);
    // The source colour is added in full and only the background is weighted: 0.2 with alpha 0.25
    // over 0.4 gives 0.2 + 0.4 * 0.75 = 0.5.
    glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
}

void COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA::revertMaterialStates()
{
    // Stays in combine mode but sets both parts to texture times previous, the same product that
    // plain modulation gives for an RGBA texture.
    combine();
    alphaOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    colourOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    glDisable(GL_BLEND);
}

void COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER::applyMaterialStates(const SMaterial& m,
                                                                                const SMaterial& last, bool reset,
                                                                                IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 2))
        return;
    // Has to run while unit 0 is active, before selectUnit1, because its combiner settings go to
    // the active unit.
    alphaChannelUnit0(m.Param1);
    if (selectUnit1()) {
        combine();
        colourOp(GL_MODULATE, GL_PREVIOUS_ARB, GL_TEXTURE);
        // Unit 0's alpha blends; unit 1 must not keep an alpha operation
        // an earlier material left there.
        alphaOp(GL_REPLACE, GL_PREVIOUS_ARB);
    }
    sphereMap(true);
    selectUnit0();
}

void COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER::revertMaterialStates()
{
    if (selectUnit1())
        modulate();
    // Must precede selectUnit0, or generation would be switched off on the wrong unit.
    sphereMap(false);
    selectUnit0();
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

// ---- one-texture blend -------------------------------------------------------------------

unsigned oneTextureBlendFactor(u32 code)
{
    // Code 0 and anything above 10 fall through to GL_ZERO.
    switch (code) {
    case 1: return GL_ONE;
    case 2: return GL_DST_COLOR;
    case 3: return GL_ONE_MINUS_DST_COLOR;
    case 4: return GL_SRC_COLOR;
    case 5: return GL_ONE_MINUS_SRC_COLOR;
    case 6: return GL_SRC_ALPHA;
    case 7: return GL_ONE_MINUS_SRC_ALPHA;
    case 8: return GL_DST_ALPHA;
    case 9: return GL_ONE_MINUS_DST_ALPHA;
    case 10: return GL_SRC_ALPHA_SATURATE;
    default: return GL_ZERO;
    }
}

void COpenGLMaterialRenderer_ONETEXTURE_BLEND::applyMaterialStates(const SMaterial& m, const SMaterial& last,
                                                                  bool reset, IMaterialRendererServices* services)
{
    // The result is ignored: factors and scale are all packed into Param1, so the state is written
    // on every call rather than only on a change of type.
    setUp(m, last, reset, services, 1);
    // Negative or huge values have no meaningful bytes.
    const f32 p = m.Param1;
    // The bound is the largest float below 2^32; converting a value outside the u32 range would be
    // undefined. NaN fails both comparisons and gives 0 too.
    const u32 packed = (p >= 0.0f && p < 4294967040.0f) ? static_cast<u32>(p) : 0u;
    // The three low bytes hold destination, source and scale: 67079 is 1 * 65536 + 6 * 256 + 7, so
    // scale 1, source GL_SRC_ALPHA and destination GL_ONE_MINUS_SRC_ALPHA. They fit into 24 bits,
    // which a float holds exactly.
    const u32 destination = packed & 0xffu;
    const u32 source = (packed >> 8) & 0xffu;
    const u32 scale = (packed >> 16) & 0xffu;

    combine();
    colourOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    // The third byte has to be 1, 2 or 4, the only scales OpenGL accepts.
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, static_cast<f32>(scale));
    glBlendFunc(oneTextureBlendFactor(source), oneTextureBlendFactor(destination));
    alphaTest(0.0f);
    glEnable(GL_BLEND);
    // Codes 6 to 10 are the factors that involve source or destination alpha. Only for them is the
    // alpha combiner set, to take the texture's alpha alone.
    const auto readsAlpha = [](u32 f) { return f >= 6 && f <= 10; };
    if (readsAlpha(source) || readsAlpha(destination)) {
        glTexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, GL_TEXTURE);
        // On unit 0 the previous stage is the primary colour anyway, so the product stays the
        // same; revert puts the source back.
        glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
    }
}

void COpenGLMaterialRenderer_ONETEXTURE_BLEND::revertMaterialStates()
{
    modulate();
    // Scale and source are kept by the unit after the mode changes, so both are reset for later
    // materials that use the combiner.
    glTexEnvf(GL_TEXTURE_ENV, GL_RGB_SCALE_ARB, 1.0f);
    glTexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PREVIOUS_ARB);
    glDisable(GL_BLEND);
    glDisable(GL_ALPHA_TEST);
}

void COpenGLMaterialRenderer_TRANSPARENT_VERTEX_COLORS_AND_ALPHA_CHANNEL::applyMaterialStates(
    const SMaterial& m, const SMaterial& last, bool reset, IMaterialRendererServices* services)
{
    if (!setUp(m, last, reset, services, 1, true))
        return;
    combine();
    colourOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    // Unlike the alpha-channel material, vertex alpha counts here: texture 0.8 times vertex 0.5
    // gives 0.4, which a Param1 of 0.5 would reject.
    alphaOp(GL_MODULATE, GL_TEXTURE, GL_PREVIOUS_ARB);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glEnable(GL_BLEND);
    alphaTest(m.Param1);
}

void COpenGLMaterialRenderer_TRANSPARENT_VERTEX_COLORS_AND_ALPHA_CHANNEL::revertMaterialStates()
{
    glDisable(GL_ALPHA_TEST);
    glDisable(GL_BLEND);
}

// ---- registration ------------------------------------------------------------------------

void COpenGLDriver::registerBuiltInRenderers()
{
    // The order gives each built-in material type its id.
    IMaterialRenderer* solid = new COpenGLMaterialRenderer_SOLID(this);
    // This renderer, add and vertexAlpha are kept beyond their registration because they serve as
    // base for the program renderers below; their creation references are released at the end.
    registerMaterialRenderer(solid, nullptr);
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_SOLID_2_LAYER(this));
    IMaterialRenderer* lightmap = new COpenGLMaterialRenderer_LIGHTMAP(this);
    // One object is registered seven times and so answers for seven consecutive ids. Its
    // applyMaterialStates tells the variants apart by the material's type.
    for (int i = 0; i < 7; ++i)
        registerMaterialRenderer(lightmap, nullptr);
    lightmap->releaseReference();
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_DETAIL_MAP(this));
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_SPHERE_MAP(this));
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_REFLECTION_2_LAYER(this));
    IMaterialRenderer* add = new COpenGLMaterialRenderer_TRANSPARENT_ADD_COLOR(this);
    registerMaterialRenderer(add, nullptr);
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL(this));
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_TRANSPARENT_ALPHA_CHANNEL_REF(this));
    IMaterialRenderer* vertexAlpha = new COpenGLMaterialRenderer_TRANSPARENT_VERTEX_ALPHA(this);
    registerMaterialRenderer(vertexAlpha, nullptr);
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_TRANSPARENT_REFLECTION_2_LAYER(this));
    // The program renderers register themselves while they are made; each
    // keeps its id even without programs.
    s32 id = -1;
    // The order of the bases matters as much as the order of the calls: the normal map variants
    // come as solid, add, vertex alpha, and the parallax variants repeat that order.
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new COpenGLNormalMapRenderer(this, id, base))->releaseReference();
    for (IMaterialRenderer* base : {solid, add, vertexAlpha})
        (new COpenGLParallaxMapRenderer(this, id, base))->releaseReference();
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_ONETEXTURE_BLEND(this));
    registerAndReleaseMaterialRenderer(new COpenGLMaterialRenderer_TRANSPARENT_VERTEX_COLORS_AND_ALPHA_CHANNEL(this));
    (new COpenGL_VERTEX_ALPHA_TWO_TEXTURE_BLEND_MaterialRenderer(this, id, solid))->releaseReference();
    // Released only now, after the last constructor that is handed one of these pointers.
    solid->releaseReference();
    add->releaseReference();
    vertexAlpha->releaseReference();
}

} // namespace ulx::video
