/*
 * Turns mouse drags into an orbit of a camera about a target point. handleEvent only records which
 * buttons are down and where the cursor is; animateNode reads that state, works out zoom,
 * translation and rotation, and writes position, target and up vector to the camera. Each of the
 * three drags has a start position and a flag: the first call with the button held stores the
 * start, later calls show the committed value plus the offset, and the first call after release
 * adds the offset to the committed value.
 */
#include "scene/nodes/CSceneNodeAnimatorCameraMaya.h"

#include "foundation/core/ulxMath.h"
#include "scene/ICameraSceneNode.h"
#include "scene/device/ICursorControl.h"

namespace ulx::scene {

CSceneNodeAnimatorCameraMaya::CSceneNodeAnimatorCameraMaya(gui::ICursorControl* cursorControl,
                                                           const f32 rotateSpeed, const f32 zoomSpeed,
                                                           const f32 translateSpeed)
    : CursorControl(cursorControl), ZoomSpeed(zoomSpeed), RotateSpeed(rotateSpeed), TranslateSpeed(translateSpeed)
{
    setDebugName("CSceneNodeAnimatorCameraMaya");
    // The reference taken here is given back in the destructor. Reading the position now gives a
    // drag that starts before any mouse movement a real starting point.
    if (CursorControl) {
        CursorControl->addReference();
        MousePosition = CursorControl->relativePosition();
    }
}

CSceneNodeAnimatorCameraMaya::~CSceneNodeAnimatorCameraMaya()
{
    if (CursorControl)
        CursorControl->releaseReference();
}

// Returns true for the buttons and moves it tracks, even for a move without a cursor control. The
// flags are sampled by animateNode, so a press and release that both arrive between two calls
// leave no drag.
bool CSceneNodeAnimatorCameraMaya::handleEvent(const SEngineEvent& event)
{
    if (event.kind != EEK_MOUSE)
        return false;
    switch (event.mouse.mouseKind) {
    case EMK_LEFT_PRESSED:
        MouseButtons[EB_LEFT] = true;
        return true;
    case EMK_RIGHT_PRESSED:
        MouseButtons[EB_RIGHT] = true;
        return true;
    case EMK_MIDDLE_PRESSED:
        MouseButtons[EB_MIDDLE] = true;
        return true;
    case EMK_LEFT_RELEASED:
        MouseButtons[EB_LEFT] = false;
        return true;
    case EMK_RIGHT_RELEASED:
        MouseButtons[EB_RIGHT] = false;
        return true;
    case EMK_MIDDLE_RELEASED:
        MouseButtons[EB_MIDDLE] = false;
        return true;
    case EMK_MOVED:
        // Without a cursor control the mouse stays where it was.
        if (CursorControl)
            MousePosition = CursorControl->relativePosition();
        return true;
    default:
        return false;
    }
}

void CSceneNodeAnimatorCameraMaya::animateNode(ISceneNode* node, u32)
{
    if (!node || node->typeId() != ESNT_CAMERA)
        return;
    // The type id alone does not prove the interface, so the cast is checked as well.
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;

    // A newly seen camera supplies the point to orbit, but distance and angles carry over from the
    // camera before it. From then on OldTarget decides the target, so a target set elsewhere on
    // the same camera is overwritten at the next call.
    if (node != OldCamera) {
        OldTarget = camera->target();
        OldCamera = node;
    }

    core::vector3df target = camera->target();
    // Working copies: a drag in progress changes these and leaves the committed members alone.
    f32 zoom = CurrentZoom;
    f32 rx = RotationX;
    f32 ry = RotationY;

    const bool left = MouseButtons[EB_LEFT];
    const bool right = MouseButtons[EB_RIGHT];
    // Zoom is settled first because the other two drags test Zooming. Pressing the second button
    // during a rotation sets Zooming here, so the rotation below is committed in the same call.
    // When zooming ends with one button still down, that button starts a fresh drag from the
    // current mouse position.
    if ((left && right) || MouseButtons[EB_MIDDLE]) {
        if (!Zooming) {
            ZoomStart = MousePosition;
            Zooming = true;
        } else {
            // Moving left increases the distance: from X 0.5 to 0.4 with a ZoomSpeed of 200, a
            // distance of 70 becomes 90.
            zoom = CurrentZoom + (ZoomStart.X - MousePosition.X) * ZoomSpeed;
            // At distance zero the camera would sit on its target and have no view direction.
            if (zoom < 0.1f)
                zoom = 0.1f;
        }
    } else if (Zooming) {
        const f32 old = CurrentZoom;
        CurrentZoom += (ZoomStart.X - MousePosition.X) * ZoomSpeed;
        if (CurrentZoom < 0)
            CurrentZoom = old;
        zoom = CurrentZoom;
        Zooming = false;
    }

    core::vector3df translate = OldTarget;
    const core::vector3df up = camera->upVector();

    // The sideways axis for translation, at right angles to the view line and the up vector. It
    // uses the position stored by the previous call.
    core::vector3df tx = (CameraPosition - target).cross(up);
    tx.normalize();
    const SCameraFrustum* frustum = camera->viewFrustum();
    const core::vector3df cornerLeft = frustum->farLeftDown();
    const core::vector3df cornerRight = frustum->farRightDown();
    // The vertical axis for translation, built from the lower far edge of the frustum and the view
    // line. Reversing the view line when up.Y is not positive keeps this axis from turning over
    // with the camera.
    core::vector3df ty =
        (cornerLeft - cornerRight).cross(up.Y > 0 ? CameraPosition - target : target - CameraPosition);
    ty.normalize();

    // Used for both the live view and the commit, so the target does not jump on release. Both
    // callers pass in OldTarget's value, which makes the offset count from the start of the drag.
    const auto translated = [&](const core::vector3df& from) {
        return from + tx * ((TranslateStart.X - MousePosition.X) * TranslateSpeed) +
               ty * ((TranslateStart.Y - MousePosition.Y) * TranslateSpeed);
    };
    if (right && !Zooming) {
        if (!Translating) {
            TranslateStart = MousePosition;
            Translating = true;
        } else {
            translate = translated(translate);
        }
    } else if (Translating) {
        translate = translated(translate);
        OldTarget = translate;
        Translating = false;
    }

    if (left && !Zooming) {
        if (!Rotating) {
            RotateStart = MousePosition;
            Rotating = true;
        } else {
            rx += (RotateStart.X - MousePosition.X) * RotateSpeed;
            ry += (RotateStart.Y - MousePosition.Y) * RotateSpeed;
        }
    } else if (Rotating) {
        // rx and ry were copied before this commit, so they are loaded again below; otherwise this
        // frame would show the angles from before the drag.
        RotationX += (RotateStart.X - MousePosition.X) * RotateSpeed;
        RotationY += (RotateStart.Y - MousePosition.Y) * RotateSpeed;
        Rotating = false;
        rx = RotationX;
        ry = RotationY;
    }

    target = translate;
    // The camera starts on the X axis at the zoom distance. It is tilted in the XY plane first,
    // while the arm still lies in that plane, and then swung about the vertical axis; the other
    // order would give a different orbit. With both angles 0 and a zoom of 70 it stays at the
    // target plus (70, 0, 0).
    CameraPosition.set(translate.X + zoom, translate.Y, translate.Z);
    core::rotateInPlane(CameraPosition.X, CameraPosition.Y, target.X, target.Y, static_cast<f64>(ry));
    core::rotateInPlane(CameraPosition.X, CameraPosition.Z, target.X, target.Z, static_cast<f64>(-rx));

    // The up vector gets the opposite tilt and an extra half turn, which keeps it at right angles
    // to the view line. The tilt is not limited: past 90 degrees the Y of this vector turns
    // negative, the case the vertical translation axis checks for.
    core::vector3df newUp(0, 1, 0);
    core::rotateInPlane(newUp.X, newUp.Y, 0.0f, 0.0f, static_cast<f64>(-ry));
    core::rotateInPlane(newUp.X, newUp.Z, 0.0f, 0.0f, static_cast<f64>(180.0f - rx));

    camera->setPositionRaw(CameraPosition);
    camera->setTarget(target);
    camera->setUpVector(newUp);
}

ISceneNodeAnimator* CSceneNodeAnimatorCameraMaya::clone(ISceneNode*, ISceneManager*, void*)
{
    // The copy takes its own reference to the cursor control and the same speeds, but starts with
    // the default distance and angles and no drag.
    return new CSceneNodeAnimatorCameraMaya(CursorControl, RotateSpeed, ZoomSpeed, TranslateSpeed);
}

} // namespace ulx::scene
