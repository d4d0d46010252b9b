// Transformations, render modes, the common render states, texture stages,
// lights, fog, clip planes, viewport and render targets of the OpenGL driver.

#include "foundation/os/ulxOs.h"
#include "video/IMaterialRenderer.h"
#include "video/opengl/COpenGLDriver.h"
#include "video/opengl/COpenGLTexture.h"
#include "video/opengl/OpenGLEnumConversions.h"

namespace ulx::video {

namespace {

// The engine's 2D texture transform as an OpenGL 4x4 matrix.
void textureLayout(const core::matrix4& m, GLfloat out[16])
{
    // The engine keeps the 2D translation in M[8] and M[9]; OpenGL reads it from elements 12 and
    // 13, so those two move there. With M[8] at 0.25 and an otherwise plain scale, s becomes
    // M[0]*s + 0.25. The r row stays that of an identity matrix.
    const GLfloat laid[16] = {m.M[0], m.M[1], 0, 0, m.M[4], m.M[5], 0, 0, 0, 0, 1, 0, m.M[8], m.M[9], 0, 1};
    for (int i = 0; i < 16; ++i)
        out[i] = laid[i];
}

void colourOf(SColor c, GLfloat out[4])
{
    // Maps a channel from 0..255 to 0..1, so 255 gives 1.0 and 51 gives 0.2. The output order is
    // red, green, blue, alpha, which is what the OpenGL colour calls read.
    const f32 inv = 1.0f / 255.0f;
    out[0] = static_cast<f32>(c.red()) * inv;
    out[1] = static_cast<f32>(c.green()) * inv;
    out[2] = static_cast<f32>(c.blue()) * inv;
    out[3] = static_cast<f32>(c.alpha()) * inv;
}

void colourOf(const SColorf& c, GLfloat out[4])
{
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = c.a;
}

// Feeds the depth-write decision in applyCommonStates. A type that is not listed counts as opaque
// and keeps writing depth, so a new blended type has to be added here to follow
// AllowZWriteOnTransparent.
bool isTransparentType(EMaterialType type)
{
    switch (type) {
    case EMT_TRANS_ADD:
    case EMT_TRANS_ALPHACH:
    case EMT_TRANS_VERTEX_ALPHA:
    case EMT_TRANS_REFLECTION_2LAYER:
    case EMT_TRANS_VERTEX_ALPHA_AND_CHANNEL: return true;
    default: return false;
    }
}

} // namespace

// ---- transformations -----------------------------------------------------------

void COpenGLDriver::loadModelView()
{
    // OpenGL has a single model-view matrix, so view and world are kept apart in Matrices and
    // multiplied on each load. A change to either one needs the full product again.
    const core::matrix4 modelView = Matrices[ETS_VIEW] * Matrices[ETS_WORLD];
    GL.MatrixMode(GL_MODELVIEW);
    GL.LoadMatrixf(modelView.M);
}

// Works on a copy, so the matrix held in Matrices keeps its sign and can be loaded again later, as
// set3DStates does. Element 12 is the x translation in OpenGL's column-major layout; where it is
// zero the negation changes nothing.
void COpenGLDriver::loadProjection(const core::matrix4& projection)
{
    GLfloat m[16];
    for (int i = 0; i < 16; ++i)
        m[i] = projection.M[i];
    m[12] = -m[12];
    GL.MatrixMode(GL_PROJECTION);
    GL.LoadMatrixf(m);
}

// The smaller of what the hardware offers and what a material can describe, so loops bounded by it
// stay inside Material.Layers. Without multitexture the result is at most 1, whatever
// MaxTextureUnits says.
u32 COpenGLDriver::usableTextureUnits() const
{
    const u32 units = MultiTextureExtension ? MaxTextureUnits : 1;
    return units < materialLayerCount ? units : materialLayerCount;
}

// Does nothing without the extension, where every texture call reaches the only unit anyway. The
// choice is sticky: texture parameters, environment and texture matrix calls that follow all go to
// this unit until the next selection.
void COpenGLDriver::selectTextureUnit(u32 stage)
{
    if (MultiTextureExtension && pGlActiveTextureARB)
        pGlActiveTextureARB(gl::textureUnit(stage));
}

// Stores the matrix first and then loads it into OpenGL at once. States outside
// ETS_VIEW..ETS_TEXTURE_3 are ignored, which also protects the index into Matrices.
void COpenGLDriver::setMatrix(ETransformationState state, const core::matrix4& matrix)
{
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return;
    Matrices[state] = matrix;
    // Any load here may replace the matrices that 2D drawing put in place, so apply2DStates must
    // build them again even if the mode is still 2D.
    Transformation3DChanged = true;

    switch (state) {
    case ETS_VIEW:
    case ETS_WORLD:
        loadModelView();
        // OpenGL transforms a clip plane by the model-view matrix current at the time of the call.
        // Planes that are on are therefore sent again after each change, or they would stay tied
        // to the old matrix.
        for (u32 i = 0; i < UserClipPlaneEnabled.size(); ++i)
            if (UserClipPlaneEnabled[i])
                sendClipPlane(i);
        break;
    case ETS_PROJECTION: loadProjection(matrix); break;
    default: {
        const u32 stage = static_cast<u32>(state - ETS_TEXTURE_0);
        // Without multitexture only unit 0 exists: a higher stage must not
        // overwrite its matrix.
        if (stage >= MaxTextureUnits || (stage > 0 && !MultiTextureExtension))
            break;
        selectTextureUnit(stage);
        GL.MatrixMode(GL_TEXTURE);
        // The texture comes from Material, so the material must be stored before its texture
        // matrices are set. A render target needs RenderTargetFlip in addition to the layer's own
        // matrix.
        const ITexture* texture = Material.Layers[stage].Texture;
        const bool renderTarget = texture && texture->isRenderTarget();
        GLfloat laid[16];
        // Four cases: identity with a plain texture loads identity, identity with a render target
        // loads the flip alone, and any other matrix is loaded as it is or combined with the flip.
        if (matrix.checkIdentity()) {
            if (!renderTarget) {
                GL.LoadIdentity();
                break;
            }
            textureLayout(RenderTargetFlip, laid);
        } else {
            textureLayout(renderTarget ? matrix * RenderTargetFlip : matrix, laid);
        }
        GL.LoadMatrixf(laid);
        break;
    }
    }
}

const core::matrix4& COpenGLDriver::matrix(ETransformationState state) const
{
    // The result is a reference, so an out-of-range state needs some stored matrix to refer to; it
    // gets the view matrix.
    if (state < ETS_VIEW || state > ETS_TEXTURE_3)
        return Matrices[ETS_VIEW];
    return Matrices[state];
}

// ---- materials and render modes ----------------------------------------------------

void COpenGLDriver::setCurrentMaterial(const SMaterial& material)
{
    // Stored before the loop below because setMatrix looks up the layer's texture in Material. No
    // render state is sent here: that waits until set3DStates compares Material with LastMaterial.
    Material = material;
    if (WireframeOverride) {
        Material.Wireframe = true;
        Material.setLayerTexture(0, nullptr);
        Material.setLayerTexture(1, nullptr);
    }
    // Counts down so that unit 0 is selected last and stays the active one when the loop ends.
    for (s32 stage = static_cast<s32>(MaxTextureUnits) - 1; stage >= 0; --stage)
        setMatrix(static_cast<ETransformationState>(ETS_TEXTURE_0 + stage),
                  Material.Layers[stage].textureMatrix());
}

// Brings OpenGL in line with Material before 3D drawing. Material states are sent only when the
// material differs from LastMaterial or a reset is due, while prepareDraw runs on each call with a
// registered type.
void COpenGLDriver::set3DStates()
{
    // 2D drawing replaced the projection and model-view matrices and may have left blending and
    // alpha test on. The reset flag makes the block below apply the material even if it equals
    // LastMaterial.
    if (CurrentRenderMode != ERM_3D) {
        GL.Disable(GL_BLEND);
        GL.Disable(GL_ALPHA_TEST);
        GL.BlendFunc(GL_ONE, GL_ONE_MINUS_SRC_COLOR);
        loadModelView();
        loadProjection(Matrices[ETS_PROJECTION]);
        ResetRenderStates = true;
    }

    const u32 rendererCount = MaterialRenderers.size();
    // A material type indexes MaterialRenderers directly, so a negative or unregistered type must
    // be filtered out before each use.
    const auto registered = [rendererCount](EMaterialType type) {
        return type >= 0 && static_cast<u32>(type) < rendererCount;
    };
    if (ResetRenderStates || LastMaterial != Material) {
        // The old renderer undoes its own states before the new one applies its set; the other way
        // round, the revert could wipe out what was just applied. If the type is unchanged, no
        // revert is made.
        if (LastMaterial.Type != Material.Type && registered(LastMaterial.Type))
            MaterialRenderers[static_cast<u32>(LastMaterial.Type)].Renderer->revertMaterialStates();
        if (registered(Material.Type))
            MaterialRenderers[static_cast<u32>(Material.Type)].Renderer->applyMaterialStates(
                Material, LastMaterial, ResetRenderStates, this);
        LastMaterial = Material;
        ResetRenderStates = false;
    }
    if (registered(Material.Type))
        MaterialRenderers[static_cast<u32>(Material.Type)].Renderer->prepareDraw(this, EVT_STANDARD);
    CurrentRenderMode = ERM_3D;
}

// Sets up drawing in pixel coordinates. The matrices and base states are sent only on entering 2D
// or after a matrix change; blending and texture settings depend on the arguments and are sent on
// each call.
void COpenGLDriver::apply2DStates(bool vertexAlpha, bool texture, bool alphaChannel, bool noFilter)
{
    if (CurrentRenderMode != ERM_2D || Transformation3DChanged) {
        if (CurrentRenderMode == ERM_3D) {
            const EMaterialType type = LastMaterial.Type;
            if (type >= 0 && static_cast<u32>(type) < MaterialRenderers.size())
                MaterialRenderers[static_cast<u32>(type)].Renderer->revertMaterialStates();
        }
        // A default material with depth test, lighting and bilinear filtering turned off. It is
        // applied with resetAll, so the comparison with LastMaterial has no effect, and then
        // becomes LastMaterial so that later comparisons start from it.
        SMaterial plain;
        plain.ZBuffer = EZB_NO_DEPTH_TEST;
        plain.Lighting = false;
        plain.Layers[0].BilinearFilter = false;
        applyCommonStates(plain, LastMaterial, true);
        LastMaterial = plain;
        GL.BlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);

        const core::size2du& size = renderTargetSize();
        // Maps pixels to clip space with the origin at the upper left. For an 800x600 target, x =
        // 0 gives -1 and x = 800 gives 800 * 2/800 - 1 = 1, while y = 0 gives 1 and y = 600 gives
        // -1. A zero size yields a zero scale instead of a division by zero.
        GLfloat ortho[16] = {};
        ortho[0] = size.Width ? 2.0f / static_cast<f32>(size.Width) : 0.0f;
        ortho[5] = size.Height ? -2.0f / static_cast<f32>(size.Height) : 0.0f;
        ortho[10] = 0.5f;
        ortho[12] = -1.0f;
        ortho[13] = 1.0f;
        ortho[15] = 1.0f;
        GL.MatrixMode(GL_PROJECTION);
        GL.LoadMatrixf(ortho);
        GL.MatrixMode(GL_MODELVIEW);
        GL.LoadIdentity();
        // Shifts whole-number coordinates off pixel edges and centres, where rounding could make
        // lines and rectangles land one pixel off.
        GL.Translatef(0.375f, 0.375f, 0.0f);
        GL.MatrixMode(GL_TEXTURE);
        GL.LoadIdentity();
        GL.MatrixMode(GL_MODELVIEW);
        Transformation3DChanged = false;
    }

    if (alphaChannel || vertexAlpha) {
        GL.Enable(GL_BLEND);
        GL.Enable(GL_ALPHA_TEST);
        // Fragments with alpha 0 are dropped before blending, as they would not change the
        // picture.
        GL.AlphaFunc(GL_GREATER, 0.0f);
    } else {
        GL.Disable(GL_BLEND);
        GL.Disable(GL_ALPHA_TEST);
    }

    if (texture) {
        const GLint filter = noFilter ? GL_NEAREST : GL_LINEAR;
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
        // With both alphas wanted, modulate multiplies them; with neither, blending is off and
        // alpha does not matter. When just one is wanted, the combiner takes alpha from that
        // source alone and still multiplies the colours. With alphaChannel true and vertexAlpha
        // false, texture alpha 0.5 stays 0.5 even if the vertex alpha is 0.2.
        if (alphaChannel == vertexAlpha) {
            GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
        } else {
            GL.TexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_COMBINE_ARB);
            GL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_ALPHA_ARB, GL_REPLACE);
            GL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_ALPHA_ARB, alphaChannel ? GL_TEXTURE : GL_PRIMARY_COLOR_ARB);
            GL.TexEnvi(GL_TEXTURE_ENV, GL_COMBINE_RGB_ARB, GL_MODULATE);
            GL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE0_RGB_ARB, GL_TEXTURE);
            GL.TexEnvi(GL_TEXTURE_ENV, GL_SOURCE1_RGB_ARB, GL_PRIMARY_COLOR_ARB);
        }
    }
    CurrentRenderMode = ERM_2D;
}

// ---- the common render states ----------------------------------------------------------

void COpenGLDriver::applyCommonStates(const SMaterial& material, const SMaterial& last, bool resetAll)
{
    const bool separateSpecular = queryExtension(EOE_EXT_separate_specular_color);
    const u32 units = usableTextureUnits();

    // The colours and shininess are sent as one group when any of them differs from the last
    // material.
    if (resetAll || material.Ambient != last.Ambient || material.Diffuse != last.Diffuse ||
        material.Emissive != last.Emissive || material.Specular != last.Specular ||
        material.Shininess != last.Shininess) {
        GLfloat colour[4];
        colourOf(material.Ambient, colour);
        GL.Materialfv(GL_FRONT_AND_BACK, GL_AMBIENT, colour);
        colourOf(material.Diffuse, colour);
        GL.Materialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, colour);
        // Separate specular adds the highlight after texturing, so a dark texture does not dim it.
        // With shininess zero the light model goes back to a single colour.
        if (material.Shininess != 0.0f) {
            if (separateSpecular)
                GL.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SEPARATE_SPECULAR_COLOR);
            GL.Materialf(GL_FRONT_AND_BACK, GL_SHININESS, material.Shininess);
            colourOf(material.Specular, colour);
            GL.Materialfv(GL_FRONT_AND_BACK, GL_SPECULAR, colour);
        } else if (separateSpecular) {
            GL.LightModeli(GL_LIGHT_MODEL_COLOR_CONTROL, GL_SINGLE_COLOR);
        }
        colourOf(material.Emissive, colour);
        GL.Materialfv(GL_FRONT_AND_BACK, GL_EMISSION, colour);
    }

    // OpenGL keeps filters with each texture: they are sent every time.
    for (u32 i = 0; i < units; ++i) {
        const SMaterialLayer& layer = material.Layers[i];
        selectTextureUnit(i);
        const bool filtered = layer.BilinearFilter || layer.TrilinearFilter;
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, static_cast<GLint>(gl::magnificationFilter(filtered)));
        // A mipmapping filter on a texture without mip levels makes it incomplete, and OpenGL then
        // draws as if the unit had no texture. The filter is therefore chosen with the knowledge
        // of whether levels exist.
        const bool mipLevels = i < 4 && layer.Texture && layer.Texture->hasMipLevels();
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER,
                         static_cast<GLint>(gl::minificationFilter(mipLevels, layer.BilinearFilter,
                                                                   layer.TrilinearFilter)));
        // A value of 1.0 turns anisotropic filtering off. It has to be sent explicitly, because
        // the texture may still hold a higher value from an earlier material.
        if (AnisotropyExtension)
            GL.TexParameterf(GL_TEXTURE_2D, GL_TEXTURE_MAX_ANISOTROPY_EXT,
                             layer.AnisotropicFilter ? MaxAnisotropy : 1.0f);
    }

    if (resetAll || material.Wireframe != last.Wireframe || material.DrawAsPoints != last.DrawAsPoints)
        GL.PolygonMode(GL_FRONT_AND_BACK, gl::polygonMode(material.Wireframe, material.DrawAsPoints));

    if (resetAll || material.GouraudShading != last.GouraudShading)
        GL.ShadeModel(material.GouraudShading ? GL_SMOOTH : GL_FLAT);

    if (resetAll || material.Lighting != last.Lighting) {
        if (material.Lighting)
            GL.Enable(GL_LIGHTING);
        else
            GL.Disable(GL_LIGHTING);
    }

    // InvertDepth belongs to the driver and not to the material, so comparing materials would miss
    // a change; the cache catches it. The same pattern serves InvertCulling below.
    if (resetAll || material.ZBuffer != last.ZBuffer || InverseDepthCache != InvertDepth) {
        InverseDepthCache = InvertDepth;
        if (material.ZBuffer == EZB_NO_DEPTH_TEST) {
            // Disabling the depth test also stops depth writes in OpenGL, whatever the mask set
            // below says. If depthFunction returns 0 for a mode, the previous test stays in force.
            GL.Disable(GL_DEPTH_TEST);
        } else if (const GLenum function = gl::depthFunction(material.ZBuffer, InvertDepth)) {
            GL.Enable(GL_DEPTH_TEST);
            GL.DepthFunc(function);
        }
    }

    // Depth writes also depend on the driver-wide transparency rule.
    const bool depthWrites =
        material.ZWriteEnable && (AllowZWriteOnTransparent || !isTransparentType(material.Type));
    // Sent without a comparison, since AllowZWriteOnTransparent can change while the material
    // stays the same. An EMT_TRANS_ADD material with ZWriteEnable set still gets GL_FALSE while
    // that rule is off.
    GL.DepthMask(depthWrites ? GL_TRUE : GL_FALSE);

    if (resetAll || material.BackfaceCulling != last.BackfaceCulling ||
        material.FrontfaceCulling != last.FrontfaceCulling || InverseCullingCache != InvertCulling) {
        InverseCullingCache = InvertCulling;
        // A result of 0 means that neither side is to be culled, so culling is switched off.
        if (const GLenum faces = gl::cullFaces(material.BackfaceCulling, material.FrontfaceCulling, InvertCulling)) {
            GL.CullFace(faces);
            GL.Enable(GL_CULL_FACE);
        } else {
            GL.Disable(GL_CULL_FACE);
        }
    }

    // While the override is on, FogOverrideValue decides and the material's FogEnable is not
    // looked at.
    if (FogOverrideOn) {
        if (resetAll || FogOverrideCache != FogOverrideValue) {
            if (FogOverrideValue) {
                GL.Enable(GL_FOG);
            } else {
                GL.Disable(GL_FOG);
                GL.Fogf(GL_FOG_DENSITY, 0.0f);
            }
            FogOverrideCache = FogOverrideValue;
        }
    } else if (resetAll || material.FogEnable != last.FogEnable) {
        if (material.FogEnable)
            GL.Enable(GL_FOG);
        else
            GL.Disable(GL_FOG);
    }

    if (resetAll || material.NormalizeNormals != last.NormalizeNormals) {
        if (material.NormalizeNormals)
            GL.Enable(GL_NORMALIZE);
        else
            GL.Disable(GL_NORMALIZE);
    }

    if (resetAll || material.StrokeWidth != last.StrokeWidth) {
        GL.PointSize(material.StrokeWidth);
        GL.LineWidth(material.StrokeWidth);
    }

    // Wrap modes are kept with each texture too.
    applyTextureWrap(material);

    // The loops above leave the last unit selected. Code such as the 2D path sets texture
    // parameters without choosing a unit, so unit 0 is made active again.
    if (MultiTextureExtension)
        selectTextureUnit(0);
}

void COpenGLDriver::applyTextureWrap(const SMaterial& material)
{
    const gl::SWrapSupport support =
        gl::wrapSupport(Version, queryExtension(EOE_SGIS_texture_edge_clamp),
                        queryExtension(EOE_ARB_texture_border_clamp), queryExtension(EOE_SGIS_texture_border_clamp),
                        queryExtension(EOE_ARB_texture_mirrored_repeat));
    const u32 units = usableTextureUnits();
    for (u32 i = 0; i < units; ++i) {
        selectTextureUnit(i);
        const GLint mode = gl::textureWrapMode(material.Layers[i].TextureWrap, support);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, mode);
        GL.TexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, mode);
    }
}

// ---- texture stages ------------------------------------------------------------------

bool COpenGLDriver::setActiveTexture(u32 stage, ITexture* texture)
{
    // A stage that the hardware lacks is reported as false. Without multitexture, stage 1 would
    // otherwise replace the texture of the only unit.
    if (stage >= MaxTextureUnits || (stage > 0 && !MultiTextureExtension))
        return false;
    // Compares pointers only, so a destroyed texture must be cleared through textureGone.
    // Otherwise a new texture at the same address would be taken for one already bound.
    if (CurrentTexture[stage] == texture)
        return true;
    selectTextureUnit(stage);
    CurrentTexture[stage] = texture;
    if (!texture) {
        GL.Disable(GL_TEXTURE_2D);
        return true;
    }
    if (texture->driverType() != EDT_OPENGL) {
        // Not kept as the stage's texture: a second try must fail again.
        CurrentTexture[stage] = nullptr;
        GL.Disable(GL_TEXTURE_2D);
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    GL.Enable(GL_TEXTURE_2D);
    if (const auto* own = dynamic_cast<const COpenGLTexture*>(texture))
        GL.BindTexture(GL_TEXTURE_2D, own->openGLTextureName());
    return true;
}

// Keeps the stages below firstStage, so disableTextures(1) leaves stage 0 alone. Stages already
// empty cost no OpenGL call.
void COpenGLDriver::disableTextures(u32 firstStage)
{
    const u32 units = usableTextureUnits();
    for (u32 i = firstStage; i < units; ++i) {
        if (!CurrentTexture[i])
            continue;
        selectTextureUnit(i);
        CurrentTexture[i] = nullptr;
        GL.Disable(GL_TEXTURE_2D);
    }
}

// ---- lights ------------------------------------------------------------------------------

void COpenGLDriver::addLight(const SLight& light)
{
    // LastSetLight is the number of the newest light, -1 for none. With MaxLights at 8, numbers 0
    // to 7 are given out and a ninth light is dropped without a message.
    if (LastSetLight + 1 >= static_cast<s32>(MaxLights))
        return;
    // Positions are taken in view space.
    setMatrix(ETS_WORLD, core::matrix4());
    ++LastSetLight;
    CNullDriver::addLight(light);

    const GLenum number = gl::lightNumber(static_cast<u32>(LastSetLight));
    GLfloat values[4];
    switch (light.LightType) {
    case ELT_SPOT: {
        // OpenGL transforms position and direction by the model-view matrix current now. The world
        // matrix was just made identity, so both are taken as world coordinates, and the view
        // matrix must already be set.
        const GLfloat direction[4] = {light.Direction.X, light.Direction.Y, light.Direction.Z, 0.0f};
        GL.Lightfv(number, GL_SPOT_DIRECTION, direction);
        const GLfloat position[4] = {light.Position.X, light.Position.Y, light.Position.Z, 1.0f};
        GL.Lightfv(number, GL_POSITION, position);
        GL.Lightf(number, GL_SPOT_EXPONENT, light.Falloff);
        GL.Lightf(number, GL_SPOT_CUTOFF, light.OuterCone);
        break;
    }
    case ELT_DIRECTIONAL: {
        // With w = 0 OpenGL takes the position as the direction towards the light, the opposite of
        // where it shines. A light shining down, (0, -1, 0), is sent as (0, 1, 0, 0).
        const GLfloat position[4] = {-light.Direction.X, -light.Direction.Y, -light.Direction.Z, 0.0f};
        GL.Lightfv(number, GL_POSITION, position);
        GL.Lightf(number, GL_SPOT_EXPONENT, 0.0f);
        // 180 degrees means no cone at all. It is sent because this light number may have been a
        // spot light before and would keep its old cone.
        GL.Lightf(number, GL_SPOT_CUTOFF, 180.0f);
        break;
    }
    default: {
        const GLfloat position[4] = {light.Position.X, light.Position.Y, light.Position.Z, 1.0f};
        GL.Lightfv(number, GL_POSITION, position);
        GL.Lightf(number, GL_SPOT_EXPONENT, 0.0f);
        GL.Lightf(number, GL_SPOT_CUTOFF, 180.0f);
        break;
    }
    }
    colourOf(light.DiffuseColor, values);
    GL.Lightfv(number, GL_DIFFUSE, values);
    colourOf(light.SpecularColor, values);
    GL.Lightfv(number, GL_SPECULAR, values);
    colourOf(light.AmbientColor, values);
    GL.Lightfv(number, GL_AMBIENT, values);
    // Brightness is divided by X + Y*d + Z*d*d at distance d. With X = 0, Y = 0.01 and Z = 0 the
    // light has full strength at 100 and half at 200. Directional lights are not attenuated.
    GL.Lightf(number, GL_CONSTANT_ATTENUATION, light.Attenuation.X);
    GL.Lightf(number, GL_LINEAR_ATTENUATION, light.Attenuation.Y);
    GL.Lightf(number, GL_QUADRATIC_ATTENUATION, light.Attenuation.Z);
    GL.Enable(number);
}

// Switches off just the numbers handed out so far; with LastSetLight at -1 the loop does not run.
// Afterwards the next light starts from number 0 again.
void COpenGLDriver::clearLights()
{
    for (s32 i = 0; i <= LastSetLight; ++i)
        GL.Disable(gl::lightNumber(static_cast<u32>(i)));
    LastSetLight = -1;
    CNullDriver::clearLights();
}

u32 COpenGLDriver::maxLights() const
{
    return MaxLights;
}

void COpenGLDriver::setAmbient(const SColorf& color)
{
    CNullDriver::setAmbient(color);
    GLfloat values[4];
    colourOf(color, values);
    GL.LightModelfv(GL_LIGHT_MODEL_AMBIENT, values);
}

// ---- fog -------------------------------------------------------------------------------------

void COpenGLDriver::setFogParameters(SColor color, bool linear, f32 start, f32 end, f32 density, bool pixelFog,
                                     bool rangeFog)
{
    CNullDriver::setFogParameters(color, linear, start, end, density, pixelFog, rangeFog);
    GL.Fogi(GL_FOG_MODE, linear ? GL_LINEAR : GL_EXP);
    // Makes fog depend on fragment depth, so that per-vertex fog coordinates play no part.
    if (queryExtension(EOE_EXT_fog_coord))
        GL.Fogi(GL_FOG_COORDINATE_SOURCE_EXT, GL_FRAGMENT_DEPTH_EXT);
    // Linear fog uses start and end: from 50 to 100, a fragment at 75 keeps half of its own
    // colour. Exponential fog uses density alone, so each branch sends just what its mode reads.
    if (linear) {
        GL.Fogf(GL_FOG_START, start);
        GL.Fogf(GL_FOG_END, end);
    } else {
        GL.Fogf(GL_FOG_DENSITY, density);
    }
    GL.Hint(GL_FOG_HINT, pixelFog ? GL_NICEST : GL_FASTEST);
    GLfloat values[4];
    colourOf(color, values);
    GL.Fogfv(GL_FOG_COLOR, values);
}

// ---- clip planes -------------------------------------------------------------------------------

void COpenGLDriver::sendClipPlane(u32 index)
{
    const core::plane3df& plane = UserClipPlanes[index];
    // OpenGL keeps the points where X*x + Y*y + Z*z + D is zero or more, so the normal points to
    // the visible side.
    const GLdouble equation[4] = {plane.Normal.X, plane.Normal.Y, plane.Normal.Z, plane.D};
    GL.ClipPlane(gl::clipPlaneNumber(index), equation);
}

bool COpenGLDriver::setUserClipPlane(u32 index, const core::plane3df& plane, bool enable)
{
    if (index >= MaxUserClipPlanes || index >= UserClipPlanes.size())
        return false;
    UserClipPlanes[index] = plane;
    // A plane that is on already takes the new equation at once.
    if (enable && UserClipPlaneEnabled[index])
        sendClipPlane(index);
    // A plane that was off is sent by this call as it is switched on. If enable is false, the new
    // equation is only stored and goes out the next time the plane is enabled.
    enableUserClipPlane(index, enable);
    return true;
}

// The equation is sent before the plane is switched on, and only on the change from off to on. An
// index out of range is ignored.
void COpenGLDriver::enableUserClipPlane(u32 index, bool enable)
{
    if (index >= MaxUserClipPlanes || index >= UserClipPlaneEnabled.size())
        return;
    if (enable) {
        if (!UserClipPlaneEnabled[index]) {
            sendClipPlane(index);
            GL.Enable(gl::clipPlaneNumber(index));
        }
    } else {
        GL.Disable(gl::clipPlaneNumber(index));
    }
    UserClipPlaneEnabled[index] = enable;
}

// ---- viewport, sizes and render targets ----------------------------------------------------------

void COpenGLDriver::setViewport(const core::recti& area)
{
    const core::size2du& target = renderTargetSize();
    const s32 width = static_cast<s32>(target.Width);
    const s32 height = static_cast<s32>(target.Height);
    // Clips a copy to the current target. On 640x480, the area (-10, 20) to (700, 500) becomes (0,
    // 20) to (640, 480). The corner checks at the end stop the upper left from passing the lower
    // right, so the size is never negative.
    core::recti clipped = area;
    core::position2di& upperLeft = clipped.UpperLeftCorner;
    core::position2di& lowerRight = clipped.LowerRightCorner;
    if (lowerRight.X > width)
        lowerRight.X = width;
    if (lowerRight.Y > height)
        lowerRight.Y = height;
    if (upperLeft.X < 0)
        upperLeft.X = 0;
    if (upperLeft.Y < 0)
        upperLeft.Y = 0;
    if (upperLeft.X > lowerRight.X)
        upperLeft.X = lowerRight.X;
    if (upperLeft.Y > lowerRight.Y)
        upperLeft.Y = lowerRight.Y;

    // OpenGL counts y from the bottom, so the lower edge is measured from the target's height:
    // with height 480 and a lower edge at 300, y is 180. An empty area leaves the OpenGL viewport
    // as it was but is still stored in ViewPort.
    if (clipped.width() > 0 && clipped.height() > 0)
        GL.Viewport(upperLeft.X, height - lowerRight.Y, clipped.width(), clipped.height());
    ViewPort = clipped;
}

void COpenGLDriver::screenResized(const core::size2du& size)
{
    CNullDriver::screenResized(size);
    GL.Viewport(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height));
    Transformation3DChanged = true;
}

// A width of 0 marks that no render target is set, and the screen size applies. Both the 2D
// projection and the viewport clipping rely on this.
const core::size2du& COpenGLDriver::renderTargetSize() const
{
    return CurrentRendertargetSize.Width != 0 ? CurrentRendertargetSize : ScreenSize;
}

void COpenGLDriver::clearZBuffer()
{
    // glClear respects the depth mask, so a clear after a material without depth writes would do
    // nothing. The mask is opened for the clear and then put back, which keeps it as the last
    // material left it.
    GLboolean saved = GL_TRUE;
    GL.GetBooleanv(GL_DEPTH_WRITEMASK, &saved);
    GL.DepthMask(GL_TRUE);
    // Clears to the farthest depth, which is 0 when the depth direction is inverted.
    GL.ClearDepth(InvertDepth ? 0.0 : 1.0);
    GL.Clear(GL_DEPTH_BUFFER_BIT);
    GL.DepthMask(saved);
}

bool COpenGLDriver::setRenderTargetTexture(ITexture* texture, bool clearBackBuffer, bool clearZBuffer, SColor color)
{
    // Checked before anything is changed, so a refused texture leaves the current target and
    // states in place.
    if (texture && texture->driverType() != EDT_OPENGL) {
        os::logMessage("Fatal Error: Tried to set a texture not owned by this driver.", ELL_ERROR);
        return false;
    }
    // Reading from a texture while drawing into it gives undefined results, so stage 0 is emptied
    // before the switch.
    if (MaxTextureUnits >= 1 && CurrentTexture[0]) {
        selectTextureUnit(0);
        CurrentTexture[0] = nullptr;
        GL.Disable(GL_TEXTURE_2D);
    }
    ResetRenderStates = true;
    // The 2D projection follows the target's size.
    Transformation3DChanged = true;

    // The old target is released before the new one is bound; the reverse order could undo the new
    // binding.
    if (auto* bound = dynamic_cast<COpenGLTexture*>(BoundRenderTarget))
        bound->unbindAsTarget();

    if (texture) {
        const core::size2du& size = texture->size();
        GL.Viewport(0, 0, static_cast<GLsizei>(size.Width), static_cast<GLsizei>(size.Height));
        BoundRenderTarget = texture;
        if (auto* own = dynamic_cast<COpenGLTexture*>(texture))
            own->bindAsTarget();
        CurrentRendertargetSize = size;
    } else {
        GL.Viewport(0, 0, static_cast<GLsizei>(ScreenSize.Width), static_cast<GLsizei>(ScreenSize.Height));
        BoundRenderTarget = nullptr;
        CurrentRendertargetSize = core::size2du(0, 0);
    }
    // Comes after the switch so that the new target is cleared and not the old one.
    clearBuffers(clearBackBuffer, clearZBuffer, color);
    return CNullDriver::setRenderTargetTexture(texture, clearBackBuffer, clearZBuffer, color);
}

} // namespace ulx::video
