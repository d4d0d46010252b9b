/*
 * Drives a head-mounted display for the player: finds it, fits the window and device record to it,
 * renders the scene once per eye into one wide texture and warps that texture onto the screen. The
 * steps build on each other: detect() sets `present`, without which adjustCreationRecord(),
 * prepare() and drawFrame() do nothing; prepare() makes the target and the material; the first
 * drawFrame() builds the distortion meshes. For each eye drawFrame() stores time-warp rotations
 * and texture scale and offset in members, and setConstants() hands them to the shader when the
 * driver calls back through CHeadsetConstants. The view yaw in headAngles carries over from frame
 * to frame.
 */
#include "player/vr/CHeadsetSupport.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/device/OstriluxDevice.h"
#include "foundation/io/IAttributes.h"
#include "foundation/io/IFileSystem.h"
#include "foundation/os/ulxOs.h"
#include "platform/dialogs/IMessageBoxes.h"
#include "platform/window/IWindowSystem.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/device/ICursorControl.h"
#include "scene/device/SDeviceCreationRecord.h"
#include "video/IGPUProgrammingServices.h"
#include "video/IMaterialRendererServices.h"
#include "video/ITexture.h"
#include "video/IVideoDriver.h"
#include "video/SExposedVideoData.h"

#include <cmath>
#include <cstring>
#include <string>

using namespace ulx;

namespace {

// Used by setWorldScale() as long as no other base eye distance is set; it is the distance at
// world scale 1.
constexpr f32 DEFAULT_EYE_DISTANCE = 0.064f;
constexpr s32 RENDER_TO_TARGET_FEATURE = 0;

// Kit matrices (row-major, column vectors) in the engine's layout.
core::matrix4 toEngine(const vr::SMatrix4f& m)
{
    core::matrix4 out;
    // Row and column swap places: the translation element m[0][3] lands in out[12], the slot
    // drawFrame() later shifts for each eye.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[u32(c * 4 + r)] = m.m[r][c];
    // The elements no longer form an identity, so the mark has to go; code that trusts it could
    // skip the real values.
    out.knownIdentity = false;
    return out;
}

// Keeps the row order, unlike toEngine(): m[0][3] lands in out[3]. Direct3D takes these rows as
// registers; setConstants() transposes them for GLSL.
void copyRows(f32 out[16], const vr::SMatrix4f& m)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[r * 4 + c] = m.m[r][c];
}

// Null for a null camera as well as for one without the behaviour; drawFrame() then takes the yaw
// from the camera and leaves the mouse alone.
scene::ISceneNodeAnimator* firstPersonBehaviour(scene::ICameraSceneNode* camera)
{
    return camera ? camera->animatorOfType(scene::EKAT_CAMERA_FPS) : nullptr;
}

// The behaviour's settings go through its attributes: it has no operations
// of its own for them.
io::IAttributes* attributesOf(OstriluxDevice* device, scene::ISceneNodeAnimator* behaviour)
{
    // The result is a snapshot: a changed value reaches the behaviour only when the caller passes
    // the attributes to readAttributes(). The caller must release them. Null when the device, the
    // behaviour or the file system is missing.
    if (!device || !behaviour || !device->fileSystem())
        return nullptr;
    io::IAttributes* attributes = device->fileSystem()->createEmptyAttributes(nullptr);
    if (attributes)
        behaviour->writeAttributes(attributes, nullptr);
    return attributes;
}

} // namespace

// The shader's renderer holds its constant callback with a reference until
// the driver goes, but the player destroys its VR support outright before
// it lets the device go. So the renderer holds this, which the support cuts
// loose when it goes.
class CHeadsetConstants final : public video::IShaderConstantSetCallBack
{
public:
    explicit CHeadsetConstants(CHeadsetSupport* owner) : owner(owner) {}
    void setConstants(video::IMaterialRendererServices* services, s32 userData) override
    {
        // The owner is null once the support has been destroyed; a late call from the renderer
        // then sets nothing.
        if (owner)
            owner->setConstants(services, userData);
    }
    CHeadsetSupport* owner;
};

CHeadsetSupport::CHeadsetSupport()
{
    for (auto& eye : eyeScaleOffset)
        eye[0] = eye[1] = vr::SVector2f();
    // Start and end are equal until drawFrame() stores real matrices, so mixing them by any
    // time-warp factor gives the same rotation.
    const vr::SMatrix4f identity;
    copyRows(rotationStart, identity);
    copyRows(rotationEnd, identity);
}

CHeadsetSupport::~CHeadsetSupport()
{
    // The owner is cleared before the release because the renderer may keep the object alive and
    // call it after this support is gone.
    if (constants) {
        constants->owner = nullptr;
        constants->releaseReference();
        constants = nullptr;
    }
    // Gives back only the reference prepare() took; the texture cache keeps its own.
    if (target)
        target->releaseReference();
    target = nullptr;
    // The head-set came from the kit, so it goes before the kit shuts down.
    if (hmd)
        hmd->destroy();
    hmd = nullptr;
    if (kit)
        kit->shutdown();
    // The material's layer reference goes with the material.
    material.setLayerTexture(0, nullptr);
}

// Returns false both when the user cancels and when they continue without a head-set;
// quitRequested() tells the two apart.
bool CHeadsetSupport::detect()
{
    kit = os::openVRKit();
    // A failed start is only logged. The loop still runs, so the user gets the dialog and can try
    // again or continue.
    if (!kit->initialize()) {
        os::logMessage("The VR head-set kit could not start", ELL_WARNING);
    }
    for (;;) {
        hmd = kit->createHmd(0);
        // A head-set counts as usable only with a non-empty product name. One without a name leads
        // to the "display not enabled" text.
        if (hmd && hmd->description().productName && hmd->description().productName[0])
            break;
        std::string text = hmd ? "Oculus Rift detected, display not enabled."
                               : "Oculus Rift not detected.\n(The Oculus Runtime 0.4.2 must be installed from "
                                 "the Oculus VR developer site for this to work.)";
        text += "\n\nPress 'Try Again' to run retry detection.\nPress 'Continue' to run anyway.";
        const os::EMessageBoxAnswer answer = os::messageBoxes().showMessageBox(
            "Oculus Rift Detection", text.c_str(), os::EMBB_CANCEL_TRY_CONTINUE, os::EMBI_WARNING);
        if (answer == os::EMBA_CANCEL) {
            quit = true;
            return false;
        }
        if (answer == os::EMBA_CONTINUE)
            break;
        // The unusable head-set is destroyed before the next round, which would otherwise
        // overwrite the only pointer to it.
        if (hmd) {
            hmd->destroy();
            hmd = nullptr;
        }
    }
    // Tested again because 'Continue' also leaves the loop, with no head-set or with a nameless
    // one. A nameless one stays in `hmd` for the destructor while `present` is false.
    present = hmd && hmd->description().productName && hmd->description().productName[0];
    if (present) {
        windowWidth = hmd->description().resolution.w;
        windowHeight = hmd->description().resolution.h;
    }
    return present;
}

void CHeadsetSupport::adjustCreationRecord(SDeviceCreationRecord& record)
{
    // Without a head-set the record keeps the caller's settings.
    if (!present)
        return;
    record.driverType = EDT_OPENGL;
    record.displayDeviceName = hmd->description().displayDeviceName;
    record.framedWindow = framed;
    record.windowWidth = static_cast<u32>(windowWidth);
    record.windowHeight = static_cast<u32>(windowHeight);
    record.stencilBuffer = false;
    record.verticalSync = false;
    record.antialias = false;
}

// Needs a successful detect() first. It may run again for a new device: the old target is
// released, and the callback object is reused.
bool CHeadsetSupport::prepare(OstriluxDevice* newDevice)
{
    if (!newDevice || !present || !newDevice->videoDriver())
        return false;
    device = newDevice;
    video::IVideoDriver* driver = device->videoDriver();
    const EDriverType type = static_cast<EDriverType>(driver->driverType());

    // Stays null for other driver types; the window is then not moved, and attachToWindow() gets
    // null.
    void* window = nullptr;
    if (type == EDT_DIRECT3D9 || type == EDT_OPENGL)
        window = driver->platformHandles().Window;
    // Moves a windowed player onto the head-set's part of the desktop and keeps its outer size.
    // With windowsPos (1920, 0) and a window of 1280 by 800, the new rectangle is (1920, 0, 3200,
    // 800).
    if (!device->isFullscreen() && window) {
        os::IWindowSystem& windows = os::windowSystem();
        const auto handle = static_cast<WindowHandle>(window);
        core::recti outer;
        if (windows.windowRect(handle, outer)) {
            const vr::SVector2i at = hmd->description().windowsPos;
            windows.moveWindow(handle, core::recti(at.x, at.y, at.x + outer.width(), at.y + outer.height()));
        }
    }
    // A failure here is logged and does not stop the preparation.
    if (!hmd->attachToWindow(window))
        os::logMessage("The VR head-set could not be attached to the window", ELL_WARNING);

    const vr::SHmdDesc& desc = hmd->description();
    const vr::SSizei left = hmd->fovTextureSize(vr::EYE_LEFT, desc.defaultEyeFov[vr::EYE_LEFT], 1.0f);
    const vr::SSizei right = hmd->fovTextureSize(vr::EYE_RIGHT, desc.defaultEyeFov[vr::EYE_RIGHT], 1.0f);
    // The eyes lie side by side, so widths add up and the larger height wins: 1000 by 1200 and
    // 1010 by 1180 give 2010 by 1200.
    targetWidth = left.w + right.w;
    targetHeight = left.h > right.h ? left.h : right.h;
    // Checked before the casts to u32 below, which would turn a negative size into a huge one.
    if (targetWidth <= 0 || targetHeight <= 0) {
        os::logMessage("The VR head-set asks for an empty render target", ELL_ERROR);
        return false;
    }

    if (!driver->supportsFeature(RENDER_TO_TARGET_FEATURE))
        return false;
    video::ITexture* added = driver->addRenderTargetTexture(
        core::size2du(static_cast<u32>(targetWidth), static_cast<u32>(targetHeight)), "VRRenderTarget");
    if (!added)
        return false;
    // The texture cache owns what it hands out; this is our own reference.
    added->addReference();
    // The new texture got its reference first, so this release cannot drop it even if the driver
    // returned the same texture again.
    if (target)
        target->releaseReference();
    target = added;

    hmd->setEnabledCaps(vr::HMDCAP_LOW_PERSISTENCE | vr::HMDCAP_DYNAMIC_PREDICTION);
    // Only orientation is tracked. drawFrame() makes up for the missing head position with its own
    // neck offset.
    hmd->configureTracking(vr::TRACKCAP_ORIENTATION | vr::TRACKCAP_MAG_YAW_CORRECTION, 0);

    video::IGPUProgrammingServices* gpu = driver->gpuProgramming();
    if (!gpu)
        return false;
    if (!constants)
        constants = new CHeadsetConstants(this);
    s32 materialType = -1;
    // Direct3D 9 gets the assembly shaders, every other driver the GLSL ones. setConstants() makes
    // the same choice and must stay in step with this one.
    if (type == EDT_DIRECT3D9)
        materialType = gpu->registerAsmShader(headsetVertexShaderAsm, headsetPixelShaderAsm, constants,
                                              video::EMT_SOLID, 0);
    else
        materialType = gpu->registerHighLevelShader(headsetVertexShaderGLSL, "main", video::EVST_VS_1_1,
                                                    headsetFragmentShaderGLSL, "main", video::EPST_PS_1_1,
                                                    constants, video::EMT_SOLID, 0);
    if (materialType == -1)
        return false;

    material.Type = static_cast<video::EMaterialType>(materialType);
    material.setLayerTexture(0, target);
    material.Lighting = false;
    // The distortion meshes are flat at z = 0 and cover the screen, so depth plays no part, and
    // with culling off their winding does not matter.
    material.ZBuffer = video::EZB_NO_DEPTH_TEST;
    material.ZWriteEnable = false;
    material.BackfaceCulling = false;
    // Both eyes share this texture. With wrapping, a coordinate just past the left edge would
    // fetch pixels from the right eye's half.
    material.Layers[0].TextureWrap = video::ETW_CLAMP;
    return true;
}

// The scale is kept even without a head-set, since drawFrame() sizes the neck offset by it. The
// kit's body measurements grow in step: at scale 10 the eye height becomes 16.75 and the default
// eye distance 0.64.
void CHeadsetSupport::setWorldScale(f32 scale)
{
    worldScale = scale;
    if (std::fabs(eyeDistanceBase) <= 1e-6f)
        eyeDistanceBase = DEFAULT_EYE_DISTANCE;
    if (!hmd)
        return;
    hmd->setFloat("IPD", scale * eyeDistanceBase);
    hmd->setFloat("NeckEyeDistance", scale * 0.0805f);
    hmd->setFloat("EyeHeight", scale * 1.675f);
    hmd->setFloat("PlayerHeight", scale * 1.778f);
}

// Copies the kit's meshes into the driver's vertex format and works out each eye's viewport,
// description and texture mapping. Needs the target size from prepare(); drawFrame() calls it
// once.
void CHeadsetSupport::buildMeshes()
{
    const vr::SHmdDesc& desc = hmd->description();
    const vr::SSizei size{targetWidth, targetHeight};
    for (int n = 0; n < vr::EYE_COUNT; ++n) {
        const vr::EEye eye = desc.eyeRenderOrder[n] == vr::EYE_RIGHT ? vr::EYE_RIGHT : vr::EYE_LEFT;
        // Both halves get the same width, and the right one starts at the rounded-up middle. A
        // target 2011 wide gives the left eye columns 0 to 1004 and the right eye 1006 to 2010;
        // column 1005 stays unused.
        eyeViewport[eye] = eye == vr::EYE_LEFT ? vr::SRecti{0, 0, targetWidth / 2, targetHeight}
                                               : vr::SRecti{(targetWidth + 1) / 2, 0, targetWidth / 2, targetHeight};
        vr::SDistortionMesh mesh;
        const u32 caps = vr::DISTORTIONCAP_CHROMATIC | vr::DISTORTIONCAP_TIMEWARP | vr::DISTORTIONCAP_VIGNETTE;
        // Emptied first, so an eye whose mesh fails ends up with no vertices, which drawFrame()
        // checks before drawing.
        vertices[eye].clearAll();
        indices[eye].clearAll();
        if (hmd->createDistortionMesh(eye, desc.defaultEyeFov[eye], caps, mesh)) {
            for (u32 i = 0; i < mesh.vertexCount; ++i) {
                const vr::SDistortionVertex& v = mesh.vertices[i];
                // Clamps to 0..1 and truncates to a byte: 0.5 becomes 127 and 1.2 becomes 255.
                const auto factor = [](f32 f) {
                    const f32 c = f < 0 ? 0 : (f > 1 ? 1 : f);
                    return static_cast<u32>(c * 255.0f);
                };
                // The fields carry other data than their names say, and the vertex shaders unpack
                // them from exactly these places; change both together.
                video::S3DVertex2TCoords out;
                out.position = core::vector3df(v.screenPosNDC.x, v.screenPosNDC.y, 0);
                out.normal = core::vector3df(v.tanEyeAnglesG.x, v.tanEyeAnglesG.y, 0);
                out.color = video::SColor(factor(v.timeWarpFactor), factor(v.vignetteFactor), 0, 0);
                out.texCoords = core::vector2df(v.tanEyeAnglesR.x, v.tanEyeAnglesR.y);
                out.texCoords2 = core::vector2df(v.tanEyeAnglesB.x, v.tanEyeAnglesB.y);
                vertices[eye].append(out);
            }
            for (u32 i = 0; i < mesh.indexCount; ++i)
                if (mesh.indices[i] < mesh.vertexCount)
                    indices[eye].append(mesh.indices[i]);
            // The kit's arrays are given back only now that everything has been copied out of
            // them.
            hmd->destroyDistortionMesh(mesh);
        } else {
            os::logMessage("The VR head-set gave no distortion mesh", ELL_WARNING);
        }
        // Filled in even when the mesh failed, since rendering the scene for this eye still needs
        // them.
        eyeDesc[eye] = hmd->renderDesc(eye, desc.defaultEyeFov[eye]);
        hmd->renderScaleAndOffset(desc.defaultEyeFov[eye], size, eyeViewport[eye], eyeScaleOffset[eye]);
    }
    // Set after a failure too, so a missing mesh is not asked for again on each frame.
    meshesBuilt = true;
}

void CHeadsetSupport::followCamera(scene::ICameraSceneNode* camera)
{
    // Sets the view yaw so that the head's forward axis (0, 0, -1) points where the camera looks:
    // a direction of (1, 0, 0) gives -pi/2. Looking straight up or down has no heading, so the old
    // yaw stays.
    const core::vector3df dir = camera->target() - camera->worldPosition();
    if (dir.X != 0 || dir.Z != 0)
        headAngles[0] = std::atan2(-dir.X, -dir.Z);
}

void CHeadsetSupport::drawFrame(scene::ISceneManager* sceneManager)
{
    if (!sceneManager || !present || !hmd || !device || !target)
        return;
    scene::ICameraSceneNode* camera = sceneManager->activeCamera();
    video::IVideoDriver* driver = sceneManager->videoDriver();
    if (!camera || !driver)
        return;
    if (!meshesBuilt)
        buildMeshes();

    // Opens the kit's frame, which endFrameTiming() closes at the end. The early returns lie above
    // this line, so no frame is left open.
    const vr::SFrameTiming timing = hmd->beginFrameTiming(0);
    const vr::STrackingState tracking = hmd->trackingState(0.0);
    const vr::SQuatf& q = tracking.headPose.orientation;
    core::vector3df head;
    core::quaternion(q.x, q.y, q.z, q.w).toEulerRadians(head);
    const f32 headYaw = head.Y;
    f32 pitch = head.X;
    const f32 roll = head.Z;

    // 3. The mouse turns the view unless the camera looks only while a
    // button is held.
    scene::ISceneNodeAnimator* behaviour = firstPersonBehaviour(camera);
    // Stays false without the behaviour, with an inactive window, or when the attributes cannot be
    // made.
    bool mouseLook = false;
    if (behaviour && device->isWindowActive()) {
        if (io::IAttributes* attributes = attributesOf(device, behaviour)) {
            mouseLook = !attributes->fetchBool("LookOnlyWhenMouseDown");
            attributes->releaseReference();
        }
    }
    if (mouseLook && device->cursorControl()) {
        gui::ICursorControl* cursor = device->cursorControl();
        if (cursor->isVisible())
            cursor->setVisible(false);
        const f32 r = cursor->relativePosition().X;
        // Only the head's turn since the last frame is added, so the yaw the mouse has built up is
        // kept. The cursor's distance from the middle turns the view further: at 0.6 it adds 0.3
        // radians. Centring the cursor below makes the next frame measure new movement only.
        headAngles[0] += headYaw - headAngles[3];
        headAngles[0] -= (0.5f - r) * 3.0f;
        pitch = -pitch;
        cursor->setRelativePosition(0.5f, 0.5f);
    } else {
        followCamera(camera);
    }
    // A new camera, or the first frame, starts from its own heading rather than the yaw built up
    // for the previous one.
    if (camera != previousCamera)
        followCamera(camera);
    // Stored with or without mouse look, so when mouse look begins the first difference covers one
    // frame and not all the turning before it.
    headAngles[3] = headYaw;
    headAngles[1] = pitch;
    headAngles[2] = roll;

    // 4. The head view.
    core::matrix4 rotation;
    rotation.setRotationRadians(core::vector3df(headAngles[1], headAngles[0], headAngles[2]));
    // All three are vectors of an unturned head. The neck offset puts the eyes above and in front
    // of the pivot, so tilting the head also moves them.
    core::vector3df forward(0, 0, -1), up(0, 1, 0), neck(0, worldScale * 0.15f, -worldScale * 0.09f);
    rotation.rotateVector(forward);
    rotation.rotateVector(up);
    rotation.rotateVector(neck);
    cameraPosition = camera->worldPosition();
    core::vector3df eyeCentre = cameraPosition + neck;
    // Takes the neck's height off again, so a level head stays at the camera's height. At scale 10
    // the offset adds 1.5 and this removes 1.5, leaving the eyes 0.9 ahead.
    eyeCentre.Y -= worldScale * 0.15f;
    if (behaviour) {
        if (io::IAttributes* attributes = attributesOf(device, behaviour)) {
            // Stops the behaviour from turning the camera itself, as the yaw is worked out here.
            // Its other settings return unchanged because the attributes were filled from it.
            attributes->storeFloat("RotateSpeed", 0.0f);
            behaviour->readAttributes(attributes, nullptr);
            attributes->releaseReference();
        }
    }
    core::matrix4 headView;
    headView.buildCameraLookAtMatrixLH(eyeCentre, eyeCentre + forward, up);

    // 5. Both eyes into the render target.
    const core::matrix4 savedProjection = camera->projectionMatrix();
    // The loop below overwrites the camera's matrices for each eye; the values saved here are put
    // back after it.
    const core::matrix4 savedView = camera->viewMatrix();
    const core::vector3df savedPosition = camera->position();
    const core::recti savedViewport = driver->viewport();
    driver->setRenderTargetTexture(target, true, true, sceneManager->backgroundColour());
    const vr::SHmdDesc& desc = hmd->description();
    for (int n = 0; n < vr::EYE_COUNT; ++n) {
        const vr::EEye eye = desc.eyeRenderOrder[n] == vr::EYE_RIGHT ? vr::EYE_RIGHT : vr::EYE_LEFT;
        firstEye = n == 0;
        // Setting the target already cleared it for the first eye, so only the second needs a
        // fresh depth buffer.
        if (!firstEye)
            driver->clearZBuffer();
        const vr::SRecti& vp = eyeViewport[eye];
        driver->setViewport(core::recti(vp.x, vp.y, vp.x + vp.w, vp.y + vp.h));
        const core::matrix4 projection =
            toEngine(kit->projection(eyeDesc[eye].fov, camera->nearValue(), camera->farValue(), false));
        core::matrix4 view(headView);
        // Elements 12 to 14 are the translation, applied after the rotation, so the shift runs
        // along the head's own axes. An adjustment of 0.032 in x moves the scene right, as seen by
        // an eye 0.032 to the left.
        view[12] += eyeDesc[eye].viewAdjust.x;
        view[13] += eyeDesc[eye].viewAdjust.y;
        view[14] += eyeDesc[eye].viewAdjust.z;
        camera->setProjectionMatrix(projection, false);
        // Fixed so that drawing keeps the matrix set next instead of working one out from the
        // camera's position and target.
        camera->setViewMatrixFixed(true);
        camera->setViewMatrix(view);
        const bool visible = camera->isVisible();
        camera->setVisible(false);
        sceneManager->drawAll(nullptr, nullptr);
        // Restores the earlier state rather than plain true, as the camera may have been hidden
        // already.
        camera->setVisible(visible);
    }
    firstEye = false;

    // 6.
    camera->setPosition(savedPosition);
    camera->setProjectionMatrix(savedProjection, camera->isOrthogonal());
    camera->setViewMatrix(savedView);
    camera->setViewMatrixFixed(false);
    // Points the camera where the head looks; followCamera() reads the heading back from this
    // target.
    camera->setTarget(eyeCentre + forward);
    previousCamera = camera;

    // 7.
    hmd->waitTillTime(timing.timewarpPointSeconds);

    // 8.
    driver->setRenderTargetTexture(nullptr, true, true, video::SColor(0));
    driver->setViewport(savedViewport);
    if (distortion) {
        material.setLayerTexture(0, target);
        // The mesh positions are already screen coordinates from -1 to 1, and the shaders pass
        // them on without any of these matrices.
        driver->setMatrix(video::ETS_WORLD, core::matrix4());
        driver->setMatrix(video::ETS_VIEW, core::matrix4());
        driver->setMatrix(video::ETS_PROJECTION, core::matrix4());
        driver->setCurrentMaterial(material);
        for (int n = 0; n < vr::EYE_COUNT; ++n) {
            const vr::EEye eye = desc.eyeRenderOrder[n] == vr::EYE_RIGHT ? vr::EYE_RIGHT : vr::EYE_LEFT;
            vr::SMatrix4f warp[2];
            // Uses the pose the scene was drawn with, so the warp corrects only the head's
            // movement since then.
            hmd->eyeTimewarpMatrices(eye, tracking.headPose, warp);
            // These members must hold this eye's values before the draw call, because
            // setConstants() reads them when the driver asks for the shader's constants.
            copyRows(rotationStart, warp[0]);
            copyRows(rotationEnd, warp[1]);
            uvScale = core::vector2df(eyeScaleOffset[eye][0].x, eyeScaleOffset[eye][0].y);
            uvOffset = core::vector2df(eyeScaleOffset[eye][1].x, eyeScaleOffset[eye][1].y);
            // Fewer than three indices make no triangle; the division drops an incomplete last
            // one.
            if (!vertices[eye].empty() && indices[eye].size() >= 3)
                driver->drawTriangles(vertices[eye].pointer(), vertices[eye].size(), indices[eye].pointer(),
                                      indices[eye].size() / 3);
        }
    } else {
        // Without distortion the whole target, both eyes side by side, is stretched over the
        // viewport.
        const core::recti& vp = driver->viewport();
        driver->drawImageScaled(target, core::recti(0, 0, vp.width(), vp.height()),
                                core::recti(0, 0, targetWidth, targetHeight), nullptr, nullptr, false, true);
    }

    // 9.
    hmd->endFrameTiming();
}

void CHeadsetSupport::setConstants(video::IMaterialRendererServices* services, s32)
{
    if (!services || !services->videoDriver())
        return;
    // Padded to four floats because a Direct3D register holds four; the GLSL calls below pass only
    // the first two.
    const f32 scale[4] = {uvScale.X, uvScale.Y, 0, 0};
    const f32 offset[4] = {uvOffset.X, uvOffset.Y, 0, 0};
    if (services->videoDriver()->driverType() == EDT_DIRECT3D9) {
        // The last argument counts registers here, while the calls by name further down count
        // floats. The register numbers must match the assembly text.
        services->setVertexShaderConstant(rotationStart, 0, 4);
        services->setVertexShaderConstant(rotationEnd, 4, 4);
        services->setVertexShaderConstant(scale, 8, 1);
        services->setVertexShaderConstant(offset, 9, 1);
        return;
    }
    // GLSL reads matrices column by column.
    f32 start[16], end[16];
    // Element 3, the end of the first row, moves to element 12.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c) {
            start[c * 4 + r] = rotationStart[r * 4 + c];
            end[c * 4 + r] = rotationEnd[r * 4 + c];
        }
    // The names must match the uniforms in the GLSL vertex shader.
    services->setVertexShaderConstant("EyeRotationStart", start, 16);
    services->setVertexShaderConstant("EyeRotationEnd", end, 16);
    services->setVertexShaderConstant("EyeToSourceUVScale", scale, 2);
    services->setVertexShaderConstant("EyeToSourceUVOffset", offset, 2);
}

// The caller owns the new object. Creating it does not touch the kit; detect() opens that.
COculusRiftSupport* createHeadsetSupport()
{
    return new CHeadsetSupport();
}
