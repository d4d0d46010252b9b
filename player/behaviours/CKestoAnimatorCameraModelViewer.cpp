/*
 * Holds a camera at a set distance from its target: mouse travel becomes a sideways and an upward
 * shift, and the shifted position is then pulled back onto the sphere. Events record the cursor,
 * the button and the wanted zoom, and the per-frame call applies them. While another camera is
 * active the mouse is not read, but sliding, zooming and the hold on the sphere go on. The
 * per-frame steps build on each other, with the pull to the sphere last.
 */
#include "player/behaviours/CKestoAnimatorCameraModelViewer.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/device/ICursorControl.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 tiny = 0.000001f;
constexpr f32 pi = 3.14159265358979f;

bool movedSinceDrag(const core::vector2df& cursor, const core::vector2df& drag)
{
    return std::fabs(cursor.X - drag.X) * 600.0f > 2.0f && std::fabs(cursor.Y - drag.Y) * 600.0f > 2.0f;
}

// An amount the mouse gave this frame starts the slide's velocity; without
// one the stored velocity turns on and decays.
void slide(f32& amount, f32& velocity, f32 dt, f32 slidingSpeed)
{
    // With a slidingSpeed of 500, an amount of 20 stores a velocity of 10. The next frame without
    // input and a dt of 16 uses 10 and leaves 9 - 0.032 = 8.968. The subtraction lets the slide
    // end at zero, which the factor 0.9 alone would only approach.
    if (std::fabs(amount) > tiny) {
        velocity = amount * slidingSpeed / 1000.0f;
        return;
    }
    amount = velocity;
    velocity *= 0.9f;
    if (velocity > 0)
        velocity = std::max(velocity - dt / slidingSpeed, 0.0f);
    else if (velocity < 0)
        velocity = std::min(velocity + dt / slidingSpeed, 0.0f);
}

// Not std::clamp: bounds read from a document may be inside out.
f32 bounded(f32 value, f32 low, f32 high)
{
    // The low bound is tested first: with bounds 100 and 20, a value of 50 gives 100.
    if (value < low)
        return low;
    if (value > high)
        return high;
    return value;
}

} // namespace

CKestoAnimatorCameraModelViewer::CKestoAnimatorCameraModelViewer(ISceneManager* sceneManager,
                                                                 gui::ICursorControl* cursorControl, f32 rotateSpeed)
    : CKestoAnimatorBase(sceneManager, 0, KESTO_INPUT_NOT_TAKEN, nullptr, cursorControl), RotateSpeed(rotateSpeed)
{
}

s32 CKestoAnimatorCameraModelViewer::typeId() const
{
    return EKAT_CAMERA_MODEL_VIEWER;
}

void CKestoAnimatorCameraModelViewer::recentre()
{
    // Needs a cursor control. Storing the answer instead of 0.5 lets the exact comparison in
    // animateNode see a resting cursor as unmoved.
    cursorControl()->setRelativePosition(0.5f, 0.5f);
    CentreCursor = CursorPosition = cursorControl()->relativePosition();
}

bool CKestoAnimatorCameraModelViewer::handleEvent(const SEngineEvent& event)
{
    if (event.kind != EEK_MOUSE)
        return false;
    gui::ICursorControl* cursor = cursorControl();
    switch (event.mouse.mouseKind) {
    case EMK_MOVED:
        if (cursor)
            CursorPosition = cursor->relativePosition();
        return true;
    case EMK_LEFT_PRESSED: {
        if (cursor)
            DragPosition = cursor->relativePosition();
        const bool wasDown = MouseDown;
        MouseDown = true;
        return !wasDown && LookOnlyWhenMouseDown;
    }
    case EMK_LEFT_RELEASED: {
        const bool wasDown = MouseDown;
        MouseDown = false;
        return wasDown && LookOnlyWhenMouseDown && movedSinceDrag(CursorPosition, DragPosition);
    }
    // The wheel moves only the wanted angle: from 90, one notch up at speed 1.6 asks for 91.6.
    // animateNode then brings the field of view towards it.
    case EMK_WHEEL:
        if (!AllowZooming)
            return false;
        ZoomTarget = bounded(ZoomTarget + ZoomSpeed * event.mouse.wheel, MinZoom, MaxZoom);
        return true;
    default:
        return false;
    }
}

void CKestoAnimatorCameraModelViewer::animateNode(ISceneNode* node, u32 timeMs)
{
    if (!node || node->typeId() != EKNT_CAMERA)
        return;
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;
    // Without a scene manager the camera counts as active.
    const bool inactive = sceneManager() && sceneManager()->activeCamera() != camera;
    gui::ICursorControl* cursor = cursorControl();

    if (FirstUpdate) {
        camera->updateAbsoluteTransformation();
        LastAnimationTime = timeMs;
        FirstUpdate = false;
    }
    if (inactive) {
        WasInactive = true;
    } else {
        // WasInactive starts out true, so the first active frame centres the cursor as well. On a
        // later return this discards cursor travel made while another camera was active.
        if (WasInactive && cursor && !LookOnlyWhenMouseDown)
            recentre();
        WasInactive = false;
    }

    const f32 dt = static_cast<f32>(static_cast<u32>(timeMs - LastAnimationTime));
    LastAnimationTime = timeMs;

    core::vector3df pos = camera->position();
    const core::vector3df target = camera->target();
    const core::vector3df toTarget = target - camera->worldPosition();

    f32 across = 0;
    f32 upDown = 0;
    if (cursor && !inactive) {
        CursorPosition = cursor->relativePosition();
        if (!LookOnlyWhenMouseDown) {
            if (CursorPosition.X != CentreCursor.X || CursorPosition.Y != CentreCursor.Y) {
                across = (0.5f - CursorPosition.X) * RotateSpeed;
                upDown = (0.5f - CursorPosition.Y) * RotateSpeed;
                recentre();
            }
        } else if (MouseDown) {
            // The negative factor gives dragging the opposite sign to the centred mode. With a
            // RotateSpeed of 300, 0.1 of the window to the right gives 0.384, later multiplied by
            // dt.
            across = (DragPosition.X - CursorPosition.X) * -640.0f * RotateSpeed / 50000.0f;
            upDown = (DragPosition.Y - CursorPosition.Y) * -480.0f * RotateSpeed / 50000.0f;
            DragPosition = CursorPosition;
        }
    }

    // A SlidingSpeed near zero must not reach slide, which divides by it. The mouse amounts then
    // pass through unchanged.
    if (SlideAfterMovementEnd && std::fabs(SlidingSpeed) > tiny) {
        slide(across, SlideVelocity.X, dt, SlidingSpeed);
        slide(upDown, SlideVelocity.Y, dt, SlidingSpeed);
    }

    // Clearing Y makes the sideways step horizontal whatever the camera's tilt; normalizing
    // afterwards keeps its speed independent of that tilt.
    core::vector3df side = toTarget.cross(camera->upVector());
    side.Y = 0;
    side.normalize();
    if (std::fabs(across) > tiny)
        pos += side * (dt * across);

    // The second distance is horizontal only, as next is measured at the target's height. With a
    // Radius of 100, a move ending within 10 units of the target's vertical axis is dropped whole,
    // keeping the view from lining up with a vertical up vector.
    if (!NoVerticalMovement && std::fabs(upDown) > tiny) {
        core::vector3df up = camera->upVector();
        up.normalize();
        const core::vector3df next = pos + up * (dt * upDown);
        const f32 guard = Radius / 10.0f;
        if (pos.distanceTo(target) > guard && core::vector3df(next.X, target.Y, next.Z).distanceTo(target) > guard)
            pos = next;
    }

    // The height is taken once, on the first locked frame, and put back on later ones before the
    // pull to the sphere.
    if (NoVerticalMovement) {
        if (std::fabs(LockedHeight - HEIGHT_NOT_TAKEN) <= tiny)
            LockedHeight = pos.Y;
        pos.Y = LockedHeight;
    }

    if (AllowZooming) {
        f32 fov = camera->fieldOfView() * 180.0f / pi;
        // The bounds may have been read after the target was set, and the initial 90 may lie
        // outside them.
        ZoomTarget = bounded(ZoomTarget, MinZoom, MaxZoom);
        // The step is an eighth of the remaining angle but at least ZoomSpeed: from 60 towards 90
        // it is 3.75. Both tests run in turn, so a rise past the target is taken back: 89 goes to
        // 90.6 and returns to 89.
        const f32 step = std::max(std::fabs(ZoomTarget - fov) * 0.125f, ZoomSpeed);
        if (fov < MaxZoom - step && fov < ZoomTarget)
            fov = std::min(fov + step, MaxZoom);
        if (fov > MinZoom + step && fov > ZoomTarget)
            fov = std::max(fov - step, MinZoom);
        camera->setFieldOfView(fov * pi / 180.0f);
    }

    // A sideways step leaves the sphere slightly: 10 units at a Radius of 100 end 100.5 away, and
    // this restores 100.
    core::vector3df away = pos - target;
    away.normalize();
    camera->setPositionRaw(target + away * Radius);
}

ISceneNodeAnimator* CKestoAnimatorCameraModelViewer::clone(ISceneNode* node, ISceneManager* sceneManager,
                                                           void* reserved)
{
    (void)node;
    (void)reserved;
    // Slide velocity, zoom target and locked height are not copied, so the copy takes its own
    // height and starts from the initial zoom target.
    auto* copy = new CKestoAnimatorCameraModelViewer(sceneManager, cursorControl(), RotateSpeed);
    copy->Radius = Radius;
    copy->NoVerticalMovement = NoVerticalMovement;
    copy->LookOnlyWhenMouseDown = LookOnlyWhenMouseDown;
    copy->SlideAfterMovementEnd = SlideAfterMovementEnd;
    copy->SlidingSpeed = SlidingSpeed;
    copy->AllowZooming = AllowZooming;
    copy->MinZoom = MinZoom;
    copy->MaxZoom = MaxZoom;
    copy->ZoomSpeed = ZoomSpeed;
    return copy;
}

void CKestoAnimatorCameraModelViewer::writeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendFloat("RotateSpeed", RotateSpeed);
    out->appendFloat("Radius", Radius);
    out->appendBool("VerticalMovementAllowed", !NoVerticalMovement);
    out->appendBool("LookOnlyWhenMouseDown", LookOnlyWhenMouseDown);
    out->appendBool("SlideAfterMovementEnd", SlideAfterMovementEnd);
    if (SlideAfterMovementEnd)
        out->appendFloat("SlidingSpeed", SlidingSpeed);
    out->appendBool("AllowZooming", AllowZooming);
    if (AllowZooming) {
        out->appendFloat("MinZoom", MinZoom);
        out->appendFloat("MaxZoom", MaxZoom);
        out->appendFloat("ZoomSpeed", ZoomSpeed);
    }
}

void CKestoAnimatorCameraModelViewer::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    RotateSpeed = in->fetchFloat("RotateSpeed");
    Radius = in->fetchFloat("Radius");
    NoVerticalMovement = !in->fetchBool("VerticalMovementAllowed");
    LookOnlyWhenMouseDown = in->fetchBool("LookOnlyWhenMouseDown");
    SlideAfterMovementEnd = in->fetchBool("SlideAfterMovementEnd");
    // A missing value keeps the present one, and with the flag off the speed is not read at all.
    if (SlideAfterMovementEnd && in->contains("SlidingSpeed"))
        SlidingSpeed = in->fetchFloat("SlidingSpeed");
    AllowZooming = in->fetchBool("AllowZooming");
    if (AllowZooming) {
        if (in->contains("MinZoom"))
            MinZoom = in->fetchFloat("MinZoom");
        if (in->contains("MaxZoom"))
            MaxZoom = in->fetchFloat("MaxZoom");
        if (in->contains("ZoomSpeed"))
            ZoomSpeed = in->fetchFloat("ZoomSpeed");
    }
}

void CKestoAnimatorCameraModelViewer::writeBlock(CKestoSerializer* writer)
{
    writer->writeFloat(Radius);
    writer->writeFloat(RotateSpeed);
    writer->writeByte(NoVerticalMovement ? 1 : 0);
    // The flags tell readBlock which floats follow, in this order. The default settings give 3 and
    // one sliding speed; all three flags give 7 and four floats.
    writer->writeInt((LookOnlyWhenMouseDown ? 1 : 0) | (SlideAfterMovementEnd ? 2 : 0) | (AllowZooming ? 4 : 0));
    if (SlideAfterMovementEnd)
        writer->writeFloat(SlidingSpeed);
    if (AllowZooming) {
        writer->writeFloat(MinZoom);
        writer->writeFloat(MaxZoom);
        writer->writeFloat(ZoomSpeed);
    }
}

void CKestoAnimatorCameraModelViewer::readBlock(CKestoDeserializer* reader)
{
    Radius = reader->readFloat();
    RotateSpeed = reader->readFloat();
    NoVerticalMovement = reader->readByte() != 0;
    const s32 flags = reader->readInt();
    LookOnlyWhenMouseDown = (flags & 1) != 0;
    SlideAfterMovementEnd = (flags & 2) != 0;
    AllowZooming = (flags & 4) != 0;
    if (SlideAfterMovementEnd)
        SlidingSpeed = reader->readFloat();
    if (AllowZooming) {
        MinZoom = reader->readFloat();
        MaxZoom = reader->readFloat();
        ZoomSpeed = reader->readFloat();
    }
}

void CKestoAnimatorCameraModelViewer::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    if (!driver || !node || node->typeId() != EKNT_CAMERA)
        return;
    auto* camera = dynamic_cast<ICameraSceneNode*>(node);
    if (!camera)
        return;
    // The points below are in world space, so a transform left by an earlier draw must not apply.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial material;
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    const core::vector3df centre = camera->target();
    const core::vector3df axes[3][2] = {{{Radius, 0, 0}, {0, 0, Radius}},
                                        {{0, Radius, 0}, {0, 0, Radius}},
                                        {{Radius, 0, 0}, {0, Radius, 0}}};
    for (const auto& plane : axes) {
        core::vector3df previous = centre + plane[0];
        // Steps of 22.5 degrees start at the plane's first axis, and the sixteenth reaches the
        // full turn, closing the circle.
        for (s32 i = 1; i <= 16; ++i) {
            const f32 a = static_cast<f32>(i) / 16.0f * 2.0f * pi;
            const core::vector3df next = centre + plane[0] * std::cos(a) + plane[1] * std::sin(a);
            driver->drawLine3D(previous, next, colour);
            previous = next;
        }
    }
}

} // namespace ulx::scene
