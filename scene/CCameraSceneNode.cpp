/*
 * Turns a world position, a target and lens values into the matrices kept in ViewArea, and hands
 * projection and view to the driver. The lens setters rebuild the projection at once, while the
 * view is normally rebuilt in registerForDrawing from the current position, Target and UpVector.
 * setViewMatrix then forms the combined matrix and recalculateViewArea derives the frustum from
 * it, so the working order is projection, view, frustum. draw uploads what those steps left behind
 * and computes nothing itself.
 */
#include "scene/CCameraSceneNode.h"

#include "foundation/io/IAttributes.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNodeAnimator.h"
#include "scene/ListWalkSnapshot.h"
#include "video/IVideoDriver.h"

namespace ulx::scene {

CCameraSceneNode::CCameraSceneNode(ISceneNode* parent, ISceneManager* sceneManager, const s32 id,
                                   const core::vector3df& position, const core::vector3df& lookAt,
                                   ISceneNodeChangeNotifier* notifier)
    : ICameraSceneNode(parent, sceneManager, id, position, core::vector3df(0, 0, 0), core::vector3df(1, 1, 1),
                       notifier),
      Target(lookAt)
{
    setDebugName("CCameraSceneNode");
    video::IVideoDriver* driver = sceneManager ? sceneManager->videoDriver() : nullptr;
    if (driver) {
        // A 1280 by 720 target gives 1.7777778. Without a scene manager or a driver the default
        // from the class stays in force.
        const core::size2du& size = driver->renderTargetSize();
        // A zero-height target would give an infinite aspect.
        if (size.Height != 0)
            Aspect = static_cast<f32>(size.Width) / static_cast<f32>(size.Height);
    }
    recalculateProjection();
    recalculateViewArea();
}

void CCameraSceneNode::recalculateProjection()
{
    ViewArea.Matrices[SCameraFrustum::ETS_PROJECTION].buildProjectionMatrixPerspectiveFovLH(Fovy, Aspect, ZNear, ZFar);
}

// Reads the stored view-projection matrix and does not multiply it afresh, so setViewMatrix has to
// run first for a new view or projection to show in the frustum.
void CCameraSceneNode::recalculateViewArea()
{
    ViewArea.cameraPosition = worldPosition();
    ViewArea.setFromMatrix(ViewArea.Matrices[SCameraFrustum::ETS_VIEW_PROJECTION]);
}

// The matrix lasts until one of the lens setters or readAttributes runs, since each of those
// builds a perspective projection over it.
void CCameraSceneNode::setProjectionMatrix(const core::matrix4& projection, const bool isOrthogonal)
{
    IsOrthogonal = isOrthogonal;
    ViewArea.Matrices[SCameraFrustum::ETS_PROJECTION] = projection;
}

const core::matrix4& CCameraSceneNode::projectionMatrix() const
{
    return ViewArea.Matrices[SCameraFrustum::ETS_PROJECTION];
}

// Also refreshes the two matrices that depend on the view. The product uses the projection stored
// at this moment, so a new projection must be set before this call to be part of it. Unless the
// view is fixed, the next registerForDrawing overwrites what is set here.
void CCameraSceneNode::setViewMatrix(const core::matrix4& view)
{
    core::matrix4* m = ViewArea.Matrices;
    m[SCameraFrustum::ETS_VIEW] = view;
    m[SCameraFrustum::ETS_VIEW_PROJECTION] = m[SCameraFrustum::ETS_PROJECTION] * view;
    m[SCameraFrustum::ETS_VIEW_INVERSE] = core::matrix4(view, core::EMC_INVERSE);
}

const core::matrix4& CCameraSceneNode::viewMatrix() const
{
    return ViewArea.Matrices[SCameraFrustum::ETS_VIEW];
}

void CCameraSceneNode::setTarget(const core::vector3df& target, ISceneNodeChangeNotifier* notifier)
{
    // The notifier gets the old and the new value, so it must be called before Target is
    // overwritten.
    if (notifier)
        notifier->vectorChanged(this, ESNV_TARGET, Target, target);
    Target = target;
    if (TargetAndRotationBound) {
        // Brings the world position up to date first, as the direction to the target is measured
        // from it. The rotation is then stored directly: going through setRotationRaw would move
        // Target to one unit from the camera.
        updateAbsoluteTransformation();
        RelativeRotation = (Target - worldPosition()).directionToRotationDegrees();
    }
}

void CCameraSceneNode::setRotationRaw(const core::vector3df& rotation)
{
    if (TargetAndRotationBound) {
        // Converts degrees to radians: 180 becomes about 3.14159.
        const f64 factor = 0.017453292519943295;
        core::matrix4 turn;
        turn.setRotationRadians(core::vector3df(static_cast<f32>(rotation.X * factor),
                                                static_cast<f32>(rotation.Y * factor),
                                                static_cast<f32>(rotation.Z * factor)));
        core::vector3df forward(0, 0, 1);
        turn.rotateVector(forward);
        // The target lands one unit ahead of the camera, whatever its distance was before. With a
        // zero rotation it is the world position plus (0, 0, 1).
        Target = worldPosition() + forward;
    }
    ISceneNode::setRotationRaw(rotation);
}

void CCameraSceneNode::setNearValue(const f32 value)
{
    ZNear = value;
    recalculateProjection();
}

void CCameraSceneNode::setFarValue(const f32 value)
{
    ZFar = value;
    recalculateProjection();
}

void CCameraSceneNode::setAspectRatio(const f32 value)
{
    Aspect = value;
    recalculateProjection();
}

void CCameraSceneNode::setFieldOfView(const f32 radians)
{
    Fovy = radians;
    recalculateProjection();
}

bool CCameraSceneNode::handleEvent(const SEngineEvent& event)
{
    if (!InputReceiverEnabled)
        return false;
    // An animator may take itself or others off the camera while it handles
    // the event: the walk runs over those listed when it began.
    const ListWalkSnapshot<ISceneNodeAnimator> animators(Animators);
    // The listed check stands first so that no call reaches an animator removed earlier in the
    // walk. The first animator to return true consumes the event, and those after it do not see
    // it.
    for (ISceneNodeAnimator* animator : animators)
        if (isStillListed(Animators, animator) && animator->wantsCameraEvents() && animator->handleEvent(event))
            return true;
    return false;
}

void CCameraSceneNode::registerForDrawing()
{
    if (!ViewMatrixFixed) {
        const core::vector3df position = worldPosition();
        core::vector3df target = Target;
        // Equal points leave no direction to normalize, so the local copy is moved one unit along
        // X. Target itself keeps its value.
        if (target.equals(position))
            target.X += 1.0f;
        core::vector3df direction = target - position;
        direction.normalize();
        core::vector3df up = UpVector;
        up.normalize();
        const f32 along = up.dot(direction);
        // An up vector parallel to the view direction cannot define the sideways axis. Looking
        // straight up with up (0, 1, 0) gives along = 1, and up becomes (0.5, 1, 0), which is no
        // longer parallel.
        if (core::equalsWithin(along < 0 ? -along : along, 1.0f))
            up.X += 0.5f;
        core::matrix4 view;
        view.buildCameraLookAtMatrixLH(position, target, up);
        setViewMatrix(view);
    }
    // Runs for a fixed view too, so the frustum's camera position still follows the node.
    recalculateViewArea();

    // Several cameras may be in the scene, but just the active one may set the driver's matrices
    // in the camera pass.
    if (SceneManager && SceneManager->activeCamera() == this)
        SceneManager->registerNodeForPass(this, ESNRP_CAMERA);
    ISceneNode::registerForDrawing();
}

void CCameraSceneNode::draw()
{
    video::IVideoDriver* driver = SceneManager ? SceneManager->videoDriver() : nullptr;
    if (!driver)
        return;
    driver->setMatrix(video::ETS_PROJECTION, ViewArea.Matrices[SCameraFrustum::ETS_PROJECTION]);
    driver->setMatrix(video::ETS_VIEW, ViewArea.Matrices[SCameraFrustum::ETS_VIEW]);
}

void CCameraSceneNode::writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options) const
{
    ISceneNode::writeAttributes(out, options);
    if (!out)
        return;
    out->appendVector3d("Target", Target);
    out->appendVector3d("UpVector", UpVector);
    out->appendFloat("Fovy", Fovy);
    out->appendFloat("Aspect", Aspect);
    out->appendFloat("ZNear", ZNear);
    out->appendFloat("ZFar", ZFar);
    out->appendBool("Binding", TargetAndRotationBound);
}

void CCameraSceneNode::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    ISceneNode::readAttributes(in, options);
    if (!in)
        return;
    Target = in->fetchVector3d("Target");
    UpVector = in->fetchVector3d("UpVector");
    Fovy = in->fetchFloat("Fovy");
    Aspect = in->fetchFloat("Aspect");
    ZNear = in->fetchFloat("ZNear");
    ZFar = in->fetchFloat("ZFar");
    TargetAndRotationBound = in->fetchBool("Binding");
    // The matrices are not among the attributes, so the projection is rebuilt from the lens values
    // just read.
    recalculateProjection();
    recalculateViewArea();
}

} // namespace ulx::scene
