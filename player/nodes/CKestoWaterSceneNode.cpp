/*
 * Draws a water surface by rendering the scene a second time from a camera mirrored at the water's
 * height and sampling that image in the surface shader. Each frame registerForDrawing picks the
 * passes, and draw then runs the matching step: the reflection in the first pass, the surface in
 * the transparent one, a screen tint in the last. The first reflection also creates the texture,
 * callback and shader, so the surface depends on state made there. RenderingReflection marks the
 * nested scene drawing, during which the scene manager calls back through the draw hooks for the
 * clipped projection. The water values reach the shader through the callback at draw time, so
 * changes need no new shader.
 */
#include "player/nodes/CKestoWaterSceneNode.h"

#include "foundation/core/plane3d.h"
#include "foundation/core/ulxMath.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/nodes/KestoNodeConventions.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/IMesh.h"
#include "scene/IMeshBuffer.h"
#include "scene/IMeshManipulator.h"
#include "scene/SMesh.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IMaterialRendererServices.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"

#include <cmath>
#include <cstring>

using namespace ulx;
using scene::IMesh;
using scene::ISceneManager;
using scene::ISceneNode;
using scene::ISceneNodeChangeNotifier;

namespace {

// Reserved word, details, four floats, colour, bool, colour.
constexpr s32 fixedBlockBytes = 4 + 4 + 16 + 4 + 1 + 4;
// The position in this list is the Details value: 0 takes the full screen size, 1 half of it and 2
// a quarter. The order must match reflectionTextureSize, and the null ends the list.
const char* const detailLiterals[] = {"High", "Middle", "Low", nullptr};
// Milliseconds between reflections: the base value grows with distance up to the longest one, and
// the turning value replaces the result while the camera's view changes.
constexpr u32 baseIntervalMs = 100;
constexpr u32 editorIntervalMs = 1000;
constexpr u32 longestIntervalMs = 1000;
constexpr u32 turningIntervalMs = 10;

// The largest power of two not above v, and 1 for 0 or 1. For 600 the loop doubles 256 because it
// is not above 300, then stops at 512. Comparing with v / 2 keeps the doubling from overflowing
// for large v.
u32 powerOfTwoBelow(const u32 v)
{
    if (v < 2)
        return 1;
    u32 p = 1;
    while (p <= v / 2)
        p *= 2;
    return p;
}

// Zero gives 0 rather than a side, so a term built from it vanishes in the clip plane calculation.
f32 sign(const f32 v)
{
    return v > 0 ? 1.0f : (v < 0 ? -1.0f : 0.0f);
}

// Turns a fraction into an alpha byte, cutting off the decimals: 0.5 gives 127.5 and so 127.
// Values outside 0 to 1 end at 0 or 255.
u32 alphaOf(const f32 fraction)
{
    const f32 a = core::clamp(fraction * 255.0f, 0.0f, 255.0f);
    // NaN clamps to itself; it counts as no alpha.
    return a == a ? static_cast<u32>(a) : 0u;
}

// Sampler uniforms take ints, handed over as their bit patterns.
f32 samplerUnit(const s32 unit)
{
    f32 bits;
    // Copying the bytes keeps the integer's bits; a cast would convert 1 to 1.0f, whose bits are a
    // different integer.
    std::memcpy(&bits, &unit, sizeof bits);
    return bits;
}

} // namespace

// TexCoord carries the clip position unscaled, with w in z, so that the pixel program can divide
// per pixel. After the division x is 0.5 + 0.5 * clip.x / clip.w, which maps the visible range -1
// to 1 onto 0 to 1. The wave coordinates come from the untransformed vertex, so the pattern sticks
// to the mesh. The uniform names must match the strings in setConstants.
const char* const CKestoWaterSceneNode::glslVertexProgram =
    "uniform mat4 mWorldViewProj;\n"
    "uniform float mWaveLength;\n"
    "uniform vec2 mWaveMovement;\n"
    "varying vec2 WavesTexCoord;\n"
    "varying vec3 TexCoord;\n"
    "void main()\n"
    "{\n"
    "    vec4 clip = mWorldViewProj * gl_Vertex;\n"
    "    gl_Position = clip;\n"
    "    TexCoord = vec3(0.5 * (clip.w + clip.x), 0.5 * (clip.w + clip.y), clip.w);\n"
    "    WavesTexCoord = gl_Vertex.xz / mWaveLength + mWaveMovement;\n"
    "}\n";

// The normal map's red and green, moved to the range -0.5 to 0.5 and scaled by the wave height,
// shift the lookup in the mirror image. With a height of 0.5 the shift is at most 0.25 on each
// axis. The clamp keeps shifted lookups from running past the image's edge. Alpha comes from the
// water colour alone.
const char* const CKestoWaterSceneNode::glslPixelProgram =
    "uniform float mWaveHeight;\n"
    "uniform vec4 mWaterColor;\n"
    "uniform sampler2D WaterNormalMap;\n"
    "uniform sampler2D ReflectionTex;\n"
    "varying vec2 WavesTexCoord;\n"
    "varying vec3 TexCoord;\n"
    "void main()\n"
    "{\n"
    "    vec4 n = texture2D(WaterNormalMap, WavesTexCoord);\n"
    "    vec2 offset = mWaveHeight * (n.rg - 0.5);\n"
    "    vec2 p = clamp(TexCoord.xy / TexCoord.z + offset, 0.0, 1.0);\n"
    "    p.y = -p.y;\n"
    "    vec4 colour = texture2D(ReflectionTex, p);\n"
    "    gl_FragColor = vec4(colour.rgb * mWaterColor.rgb, mWaterColor.a);\n"
    "}\n";

// The same calculation in registers: c0 to c3 hold the matrix, c4 the movement and c5 the wave
// length, all filled by setConstants. c6 is defined in the program itself and must stay out of the
// registers set from outside.
const char* const CKestoWaterSceneNode::asmVertexProgram =
    "vs.1.1\n"
    "dcl_position v0\n"
    "def c6, 0.5, 0, 0, 0\n"
    "m4x4 r0, v0, c0\n"
    "mov oPos, r0\n"
    "mov oD0, v0\n"
    "add r1.x, r0.w, r0.x\n"
    "add r1.y, r0.w, r0.y\n"
    "mul r1.xy, r1.xy, c6.x\n"
    "mov r1.z, r0.w\n"
    "mov r1.w, r0.w\n"
    "mov oT0, r1\n"
    "rcp r2.x, c5.x\n"
    "mul r3.xy, v0.xz, r2.x\n"
    "add r3.xy, r3.xy, c4.xy\n"
    "mul r3.z, v0.y, r2.x\n"
    "mov oT1.xyz, r3.xyz\n";

// Here c0 is the wave height and c1 the water colour, while c2 is defined locally. Sampler s0
// reads the reflection and s1 the normal map, so the layers set in drawSurface must keep that
// order. add_sat does the clamping to 0 to 1.
const char* const CKestoWaterSceneNode::asmPixelProgram =
    "ps_2_0\n"
    "def c2, -0.5, 0, 0, 0\n"
    "dcl t0.xyz\n"
    "dcl t1.xyz\n"
    "dcl_2d s0\n"
    "dcl_2d s1\n"
    "texld r0, t1, s1\n"
    "add r0.xy, r0, c2.x\n"
    "mul r0.xy, r0, c0.x\n"
    "rcp r1.x, t0.z\n"
    "mul r1.xy, t0, r1.x\n"
    "add_sat r1.xy, r1, r0\n"
    "texld r2, r1, s0\n"
    "mul r2.rgb, r2, c1\n"
    "mov r2.a, c1.a\n"
    "mov oC0, r2\n";

void CKestoWaterSceneNode::WaterShaderCallBack::setConstants(video::IMaterialRendererServices* services, s32)
{
    video::IVideoDriver* driver = services ? services->videoDriver() : nullptr;
    // The callback can outlive its node, whose destructor clears Node; a draw after that sets
    // nothing.
    if (!Node || !driver)
        return;
    const CKestoWaterSceneNode& w = *Node;
    // The rightmost matrix applies first: world, then view, then projection.
    const core::matrix4 worldViewProj = driver->matrix(video::ETS_PROJECTION) * driver->matrix(video::ETS_VIEW) *
                                        driver->matrix(video::ETS_WORLD);
    // The waves move with virtual time, while the refresh interval in registerForDrawing is
    // measured in real time. At the default FlowX of 0.1 the pattern moves one whole texture width
    // in 10 seconds.
    const f32 t = static_cast<f32>(os::virtualTimeMs()) / 1000.0f;
    const f32 movement[4] = {w.FlowX * t, w.FlowY * t, 0, 0};
    // The vertex programs divide positions by this, so the default wave length of 0.5 repeats the
    // normal map every 50 units of the mesh.
    const f32 length[4] = {w.WaveLength * 100.0f, 0, 0, 0};
    const f32 height[4] = {w.WaveHeight, 0, 0, 0};
    const f32 colour[4] = {w.WaterColor.red() / 255.0f, w.WaterColor.green() / 255.0f, w.WaterColor.blue() / 255.0f,
                           w.WaterColor.alpha() / 255.0f};
    if (w.GLSL) {
        services->setVertexShaderConstant("mWorldViewProj", worldViewProj.M, 16);
        services->setVertexShaderConstant("mWaveMovement", movement, 2);
        services->setVertexShaderConstant("mWaveLength", length, 1);
        services->setPixelShaderConstant("mWaveHeight", height, 1);
        services->setPixelShaderConstant("mWaterColor", colour, 4);
        // The units follow the material layers of drawSurface: reflection in 0, normal map in 1.
        const f32 normalMap = samplerUnit(1);
        const f32 reflection = samplerUnit(0);
        services->setPixelShaderConstant("WaterNormalMap", &normalMap, 1);
        services->setPixelShaderConstant("ReflectionTex", &reflection, 1);
        return;
    }
    // m4x4 takes a dot product with each of four registers, so each register must hold a row of
    // the matrix; the GLSL branch passes the matrix untransposed.
    const core::matrix4 transposed = worldViewProj.transposed();
    // Start register and register count follow the data: four from c0, then c4 and c5, which are
    // the places the assembly programs read.
    services->setVertexShaderConstant(transposed.M, 0, 4);
    services->setVertexShaderConstant(movement, 4, 1);
    services->setVertexShaderConstant(length, 5, 1);
    services->setPixelShaderConstant(height, 0, 1);
    services->setPixelShaderConstant(colour, 1, 1);
}

// Nothing is requested from the driver here; the shader and texture wait for the first reflection.
CKestoWaterSceneNode::CKestoWaterSceneNode(ISceneNodeChangeNotifier* notifier, IMesh* mesh, ISceneNode* parent,
                                           ISceneManager* sceneManager, const core::vector3df& position, const s32 id)
    : CKestoMeshSceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1),
                          notifier)
{
    setDebugName("CKestoWaterSceneNode");
    setMesh(mesh);
    OccludesLight = false;
    Collision = false;
    FourthFlag = false;
}

CKestoWaterSceneNode::~CKestoWaterSceneNode()
{
    if (CallBack) {
        // Node is cleared before the reference goes, because a renderer still holding the callback
        // would otherwise reach a destroyed node.
        CallBack->Node = nullptr;
        CallBack->releaseReference();
    }
}

u32 CKestoWaterSceneNode::typeId() const
{
    return scene::EKNT_WATER;
}

// Any details value other than 0, 1 or 2 keeps 512 x 512, and no driver counts as a screen of 0 x
// 0. On a 1920 x 1080 screen, details 1 gives 960 x 540, which is then rounded down to 512 x 512.
core::size2du CKestoWaterSceneNode::reflectionTextureSize(const video::IVideoDriver* driver, const s32 details)
{
    core::size2du size(512, 512);
    const core::size2du screen = driver ? driver->screenSize() : core::size2du(0, 0);
    if (details == 0)
        size = screen;
    else if (details == 1)
        size = core::size2du(screen.Width / 2, screen.Height / 2);
    else if (details == 2)
        size = core::size2du(screen.Width / 4, screen.Height / 4);
    size.Width = powerOfTwoBelow(size.Width);
    size.Height = powerOfTwoBelow(size.Height);
    // Applied after the rounding; 64 is itself a power of two, so the width remains one.
    if (size.Width < 64)
        size.Width = 64;
    return size;
}

bool CKestoWaterSceneNode::setUpShader(video::IVideoDriver* driver)
{
    if (ShaderSetUp)
        return ReflectionTexture != nullptr;
    // Set before anything can fail, so a failed set-up is not tried again every frame; later calls
    // answer by whether the texture exists.
    ShaderSetUp = true;
    const EDriverType type = driver->driverType();
    if (type != EDT_DIRECT3D9 && type != EDT_OPENGL)
        return false;
    // Needed even without programmable shaders: drawReflection renders into it and drawSurface
    // puts it in layer 0.
    ReflectionTexture = driver->addRenderTargetTexture(reflectionTextureSize(driver, Details), nullptr);
    if (!ReflectionTexture)
        return false;
    CallBack = new WaterShaderCallBack(this);
    video::IGPUProgrammingServices* gpu = driver->gpuProgramming();
    // Without these services ShaderMaterial stays -1, and the surface is drawn with the default
    // material type.
    if (!gpu)
        return true;
    if (type == EDT_DIRECT3D9) {
        ShaderMaterial = gpu->registerAsmShader(asmVertexProgram, asmPixelProgram, CallBack, video::EMT_TRANS_ALPHACH, 0);
    } else {
        ShaderMaterial = gpu->registerHighLevelShader(glslVertexProgram, "main", video::EVST_VS_1_1, glslPixelProgram,
                                                      "main", video::EPST_PS_2_0, CallBack, video::EMT_TRANS_ALPHACH,
                                                      0);
        // Tells setConstants to address constants by name instead of by register.
        GLSL = true;
    }
    return true;
}

void CKestoWaterSceneNode::registerForDrawing()
{
    if (!Visible || !SceneManager)
        return;
    scene::ICameraSceneNode* camera = SceneManager->activeCamera();
    // The reflection is scheduled only when the surface itself was accepted for the transparent
    // pass, so no image is rendered for water that will not be drawn.
    if (SceneManager->registerNodeForPass(this, scene::ESNRP_TRANSPARENT)) {
        const u32 now = os::realTimeMs();
        u32 interval = baseIntervalMs;
        // Skipped until a first reflection has been requested, since that one is due at once
        // whatever the interval.
        if (ReflectionRequested) {
            video::IVideoDriver* driver = SceneManager->videoDriver();
            // This base already equals the cap, so distance cannot lengthen it; only a changed
            // view shortens it.
            if (driver && driver->driverType() == EDT_OPENGL && scene::isEditorMode(SceneManager))
                interval = editorIntervalMs;
            if (camera) {
                const f64 diagonal = localBoundingBox().extent().length();
                const f64 distance = worldPosition().distanceTo(camera->worldPosition());
                // Far away the factor grows without bound, and an empty box
                // has no diagonal at all: the interval ends at the cap.
                if (diagonal < distance) {
                    // Whole multiples of the box's diagonal stretch the interval: a diagonal of
                    // 100 at distance 350 gives a factor of 3, so 100 ms becomes 300 ms. The
                    // comparison is made in f64 before the cast, as a huge or infinite value does
                    // not fit a u32.
                    const f64 factor = std::trunc(distance / diagonal);
                    const f64 scaled = static_cast<f64>(interval) * factor;
                    interval = scaled < longestIntervalMs ? static_cast<u32>(scaled) : longestIntervalMs;
                }
                if (interval > longestIntervalMs)
                    interval = longestIntervalMs;
                // Comes after the distance rule and overrides it, because an old mirror image no
                // longer matches a changed view, however far the water is.
                if (camera->viewMatrix() != LastCameraView)
                    interval = turningIntervalMs;
                LastCameraView = camera->viewMatrix();
            }
        }
        // The comparison is strict: with an interval of 100 and the last reflection at 5000, the
        // next is due from 5001 + 100 on.
        if (!ReflectionRequested || LastReflectionTime + interval < now) {
            LastReflectionTime = now;
            ReflectionRequested = true;
            SceneManager->registerNodeForPass(this, scene::ESNRP_FIRST);
        }
    }
    if (camera) {
        const core::vector3df eye = camera->worldPosition();
        const core::aabbox3df box = worldBoundingBox();
        // The tint needs an eye strictly below the node's height and within the box in X and Z;
        // the box's lower side is not tested, so any depth counts.
        if (eye.Y < worldPosition().Y && eye.X >= box.Minimum.X && eye.X <= box.Maximum.X &&
            eye.Z >= box.Minimum.Z && eye.Z <= box.Maximum.Z)
            SceneManager->registerNodeForPass(this, scene::ESNRP_LAST);
    }
    ISceneNode::registerForDrawing();
}

void CKestoWaterSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    switch (SceneManager->currentPass()) {
    case scene::ESNRP_TRANSPARENT:
        // While the mirror image is being rendered, the water must stay out of it: its material
        // samples the very texture that is then the render target.
        if (!RenderingReflection)
            drawSurface(driver);
        break;
    case scene::ESNRP_LAST:
        if (!RenderingReflection && ColorWhenUnderwater) {
            const core::size2du& screen = driver->screenSize();
            driver->drawRect(UnderwaterColor,
                             core::recti(0, 0, static_cast<s32>(screen.Width), static_cast<s32>(screen.Height)),
                             nullptr);
        }
        break;
    case scene::ESNRP_FIRST:
        drawReflection(driver);
        break;
    default:
        break;
    }
}

void CKestoWaterSceneNode::drawSurface(video::IVideoDriver* driver)
{
    bool overrideOn = false;
    bool fog = false;
    // Reads the current override so that it can be put back at the end; fog stays off for the
    // surface only.
    driver->fogOverride(overrideOn, fog);
    driver->setFogOverride(true, false);
    driver->setMatrix(video::ETS_WORLD, AbsoluteTransformation);
    if (Mesh) {
        // Taken from the mesh at each draw, so the box used for the interval and the underwater
        // test follows a changed mesh.
        Box = Mesh->boundingBox();
        video::SMaterial m;
        if (ShaderMaterial != -1)
            m.Type = static_cast<video::EMaterialType>(ShaderMaterial);
        m.setLayerTexture(0, ReflectionTexture);
        // The normal map is the first texture of the first buffer's material. It serves all
        // buffers, as they share the one material built here.
        const scene::IMeshBuffer* first = Mesh->meshBufferCount() ? Mesh->meshBuffer(0) : nullptr;
        m.setLayerTexture(1, first ? first->material().layerTexture(0) : nullptr);
        m.Lighting = false;
        m.BackfaceCulling = false;
        for (u32 i = 0; i < Mesh->meshBufferCount(); ++i) {
            const scene::IMeshBuffer* buffer = Mesh->meshBuffer(i);
            if (!buffer)
                continue;
            driver->setCurrentMaterial(m);
            driver->renderMeshBuffer(buffer);
        }
    }
    driver->setFogOverride(overrideOn, fog);
}

void CKestoWaterSceneNode::drawReflection(video::IVideoDriver* driver)
{
    // Fails on drivers without shader support here or without a texture, before any driver state
    // has been touched.
    if (!setUpShader(driver))
        return;
    // Viewport and render target are noted before the switch, since this may run while another
    // target is current.
    const core::recti viewport = driver->viewport();
    video::ITexture* target = driver->currentRenderTarget();
    driver->setInvertDepth(true);
    if (!driver->setRenderTargetTexture(ReflectionTexture, true, true, SceneManager->backgroundColour())) {
        // The depth setting was already changed, so this exit has to undo it.
        driver->setInvertDepth(false);
        return;
    }
    RenderingReflection = true;
    scene::ICameraSceneNode* camera = SceneManager->activeCamera();
    if (camera) {
        // The scene's own camera is moved for the mirror image, so all that is changed is saved
        // first and restored below.
        const bool orthogonal = camera->isOrthogonal();
        const core::matrix4 projection = camera->projectionMatrix();
        const core::matrix4 view = camera->viewMatrix();
        const core::vector3df up = camera->upVector();
        const core::vector3df targetPoint = camera->target();
        const core::vector3df position = camera->position();
        const bool bound = camera->targetAndRotationBound();
        // Position and target are set separately below; the binding stays off until both are back
        // in place.
        camera->setTargetRotationBinding(false);

        const f32 h = worldPosition().Y;
        // Reflects the height at the water level: with the water at 10, a camera at 25 goes to -5.
        // X and Z stay as they are.
        const core::vector3df mirrored(position.X, 2 * h - position.Y, position.Z);
        const core::vector3df mirroredTarget(targetPoint.X, 2 * h - targetPoint.Y, targetPoint.Z);
        camera->setPositionRaw(mirrored);
        camera->setTarget(mirroredTarget);
        core::matrix4 mirroredView;
        mirroredView.buildCameraLookAtMatrixLH(mirrored, mirroredTarget, core::vector3df(0, 1, 0));
        camera->setViewMatrix(mirroredView);

        // The near plane becomes the water plane, so nothing below the
        // surface shows in the mirror image.
        core::plane3df surface(core::vector3df(0, h, 0), core::vector3df(0, 1, 0));
        // The projection works on view space, so the plane must be brought there with the mirrored
        // view, not the camera's original one.
        mirroredView.transformPlane(surface);
        const f32 a = surface.Normal.X, b = surface.Normal.Y, c = surface.Normal.Z, d = surface.D;
        core::matrix4 m = projection;
        ReflectionProjection = projection;
        // These three are divisors below; if one is zero, the plain projection assigned above
        // stays in use.
        if (m[0] != 0 && m[5] != 0 && m[14] != 0) {
            const f32 qx = sign(m[8] + a) / m[0];
            const f32 qy = sign(m[9] + b) / m[5];
            const f32 qz = -1.0f;
            const f32 qw = (1 + m[10]) / m[14];
            const f32 dot = a * qx + b * qy + c * qz + d * qw;
            if (dot != 0) {
                // Scales the plane for use as the depth row. Only elements 2, 6, 10 and 14 are
                // replaced, so depth is measured from the water while the picture's X, Y and
                // perspective stay unchanged.
                const f32 k = -2.0f / dot;
                m[2] = k * a;
                m[6] = k * b;
                m[10] = k * c + 1;
                m[14] = k * d;
                ReflectionProjection = m;
            }
        }

        // Passing this node as the hooks makes beforeSolid install ReflectionProjection; the
        // camera's own projection is not changed for it.
        SceneManager->drawPasses(this);

        camera->setProjectionMatrix(projection, orthogonal);
        camera->setViewMatrix(view);
        camera->setTarget(targetPoint);
        camera->setPositionRaw(position);
        camera->setUpVector(up);
        // Restored last, so that the target and position above are set without the binding taking
        // part.
        camera->setTargetRotationBinding(bound);
    } else {
        SceneManager->drawPasses(this);
    }
    driver->setInvertDepth(false);
    driver->setRenderTargetTexture(target, false, true, video::SColor(0));
    // Follows the change of target, because the saved viewport belongs to the target just
    // restored.
    driver->setViewport(viewport);
    // Cleared only after the nested drawing and the restoring are done; from here on the surface
    // and the tint may be drawn again.
    RenderingReflection = false;
}

void CKestoWaterSceneNode::beforeTransparent(video::IVideoDriver*) {}

void CKestoWaterSceneNode::beforeSolid(video::IVideoDriver* driver)
{
    if (driver)
        driver->setMatrix(video::ETS_PROJECTION, ReflectionProjection);
}

// A null parent or scene manager falls back to this node's own. The copy starts with null as its
// mesh, and the shared node state comes from cloneMembers.
ISceneNode* CKestoWaterSceneNode::clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier)
{
    if (!newParent)
        newParent = Parent;
    if (!newSceneManager)
        newSceneManager = SceneManager;
    auto* copy = new CKestoWaterSceneNode(static_cast<ISceneNodeChangeNotifier*>(changeNotifier), nullptr, newParent,
                                          newSceneManager, RelativeTranslation, Id);
    copy->cloneMembers(this, newSceneManager);
    copy->ReadOnlyMaterials = ReadOnlyMaterials;
    copy->Materials = Materials;
    copy->Details = Details;
    copy->FlowX = FlowX;
    copy->FlowY = FlowY;
    copy->WaveLength = WaveLength;
    copy->WaveHeight = WaveHeight;
    copy->WaterColor = WaterColor;
    copy->ColorWhenUnderwater = ColorWhenUnderwater;
    copy->UnderwaterColor = UnderwaterColor;
    if (OwnMesh) {
        scene::IMeshManipulator* manipulator = newSceneManager ? newSceneManager->meshManipulator() : nullptr;
        if (scene::SMesh* own = manipulator ? manipulator->copyMesh(OwnMesh) : nullptr) {
            copy->setOwnMesh(own);
            // Drops the reference from copyMesh, leaving the mesh to the copy.
            own->releaseReference();
        }
    }
    return scene::handOverClone(copy, newParent);
}

void CKestoWaterSceneNode::writeBlock(CKestoSerializer* writer)
{
    // Holds the place of the reserved word that readBlock skips. The order and sizes here must
    // match readBlock and fixedBlockBytes, 33 bytes before the mesh node's part.
    writer->writeInt(0);
    writer->writeInt(Details);
    writer->writeFloat(FlowX);
    writer->writeFloat(FlowY);
    writer->writeFloat(WaveLength);
    writer->writeFloat(WaveHeight);
    writer->writeInt(static_cast<s32>(WaterColor.color));
    writer->writeBool(ColorWhenUnderwater);
    writer->writeInt(static_cast<s32>(UnderwaterColor.color));
    CKestoMeshSceneNode::writeBlock(writer);
}

void CKestoWaterSceneNode::readBlock(CKestoDeserializer* reader)
{
    const s32 end = reader->currentChunkEnd();
    // The mesh node's part follows the water's own fields, so a cut water
    // part leaves the mesh unread.
    if (!kestoBlockHolds(reader, end, fixedBlockBytes, "kwtr"))
        return;
    reader->readInt();
    Details = reader->readInt();
    FlowX = reader->readFloat();
    FlowY = reader->readFloat();
    WaveLength = reader->readFloat();
    WaveHeight = reader->readFloat();
    WaterColor = video::SColor(static_cast<u32>(reader->readInt()));
    // One byte, unlike the four-byte values around it, as counted in fixedBlockBytes.
    ColorWhenUnderwater = reader->readBool();
    UnderwaterColor = video::SColor(static_cast<u32>(reader->readInt()));
    CKestoMeshSceneNode::readBlock(reader);
}

void CKestoWaterSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    if (!out)
        return;
    scene::writeSimpleNodeAttributes(this, out, options);
    out->appendEnumIndex("Details", Details, detailLiterals);
    out->appendFloat("WaterFlowDirection.X", FlowX);
    out->appendFloat("WaterFlowDirection.Y", FlowY);
    out->appendFloat("WaveLength", WaveLength);
    out->appendFloat("WaveHeight", WaveHeight);
    out->appendColor("WaterColor", WaterColor);
    // The alpha is written a second time as a fraction, which readAttributes applies over the
    // colour's own alpha.
    out->appendFloat("Alpha", WaterColor.alpha() / 255.0f);
    out->appendBool("ColorWhenUnderwater", ColorWhenUnderwater);
    // Written only while the tint is on, which is why readAttributes checks that these two exist.
    if (ColorWhenUnderwater) {
        out->appendColor("UnderWaterColor", UnderwaterColor);
        out->appendFloat("UnderWaterAlpha", UnderwaterColor.alpha() / 255.0f);
    }
}

void CKestoWaterSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    if (!in)
        return;
    scene::readSimpleNodeAttributes(this, in, options);
    const s32 details = in->fetchEnumIndex("Details", detailLiterals);
    // Only an existing texture is replaced; before the set-up, storing Details is enough, as
    // setUpShader creates the texture from it.
    if (details != Details && ReflectionTexture) {
        video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
        if (driver) {
            driver->releaseTexture(ReflectionTexture);
            // The new size uses the value just read, since Details still holds the old one for the
            // comparison above.
            ReflectionTexture = driver->addRenderTargetTexture(reflectionTextureSize(driver, details), nullptr);
        }
    }
    Details = details;
    FlowX = in->fetchFloat("WaterFlowDirection.X");
    FlowY = in->fetchFloat("WaterFlowDirection.Y");
    WaveLength = core::clamp(in->fetchFloat("WaveLength"), 0.0f, 1000.0f);
    WaveHeight = core::clamp(in->fetchFloat("WaveHeight"), 0.0f, 10.0f);
    WaterColor = in->fetchColor("WaterColor");
    // Must follow the colour, whose assignment overwrites all four channels.
    WaterColor.setAlpha(alphaOf(in->fetchFloat("Alpha")));
    ColorWhenUnderwater = in->fetchBool("ColorWhenUnderwater");
    if (ColorWhenUnderwater) {
        // Switching the tint on can meet a set written while it was off; the missing entries then
        // leave the current colour and alpha alone.
        if (in->indexOf("UnderWaterColor") >= 0)
            UnderwaterColor = in->fetchColor("UnderWaterColor");
        if (in->indexOf("UnderWaterAlpha") >= 0)
            UnderwaterColor.setAlpha(alphaOf(in->fetchFloat("UnderWaterAlpha")));
    }
}
