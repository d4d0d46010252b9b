/*
 * Finds out how far a node was moved by comparing its position with LastPosition, then lets the
 * collision manager decide where that movement may end. animateNode writes the result back and
 * stores it as the start of the next step, so it should run after whatever else moves the node in
 * a frame. FallingMovement carries the fall from call to call; jump pushes against it, and landing
 * clears it.
 */
#include "scene/nodes/CSceneNodeAnimatorCollisionResponse.h"

#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneManager.h"
#include "scene/ITriangleSelector.h"

namespace ulx::scene {

CSceneNodeAnimatorCollisionResponse::CSceneNodeAnimatorCollisionResponse(
    ISceneManager* sceneManager, ITriangleSelector* world, ISceneNode* node, const core::vector3df& ellipsoidRadius,
    const core::vector3df& gravity, const core::vector3df& ellipsoidTranslation, const f32 slidingSpeed)
    : Radius(ellipsoidRadius), Gravity(gravity), Translation(ellipsoidTranslation), World(world),
      SceneManager(sceneManager), SlidingSpeed(slidingSpeed)
{
    setDebugName("CSceneNodeAnimatorCollisionResponse");
    if (World)
        World->addReference();
    followNode(node);
}

CSceneNodeAnimatorCollisionResponse::~CSceneNodeAnimatorCollisionResponse()
{
    if (World)
        World->releaseReference();
}

void CSceneNodeAnimatorCollisionResponse::followNode(ISceneNode* node)
{
    // With a null node only the object and the clock change; the last position stays until a real
    // node is followed.
    Object = node;
    if (node) {
        LastPosition = node->position();
        IsCamera = node->typeId() == ESNT_CAMERA;
    }
    LastTime = os::virtualTimeMs();
}

void CSceneNodeAnimatorCollisionResponse::jump(const f32 speed)
{
    // Gravity gives only the direction, so its strength does not affect the jump. With gravity (0,
    // -10, 0) and speed 5, FallingMovement gains (0, 5, 0).
    core::vector3df down = Gravity;
    down.normalize();
    FallingMovement -= down * speed;
    Falling = true;
}

void CSceneNodeAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
    Falling = false;
    LastTime = os::virtualTimeMs();
    if (world == World)
        return;
    // The new world is referenced before the old one is released, in case the old one holds the
    // last reference to it.
    if (world)
        world->addReference();
    if (World)
        World->releaseReference();
    World = world;
}

void CSceneNodeAnimatorCollisionResponse::animateNode(ISceneNode* node, const u32 timeMs)
{
    // The first call for another node only records its position and time; collision starts with
    // the next call.
    if (node != Object) {
        followNode(node);
        return;
    }
    if (!World || !Object)
        return;
    ISceneCollisionManager* collision = SceneManager ? SceneManager->collisionManager() : nullptr;
    if (!collision)
        return;

    // Unsigned subtraction stays right when the millisecond counter wraps: from 4294967290 to 10
    // is 16 ms. The time must not run backwards, as that would give a huge step.
    const u32 elapsed = timeMs - LastTime;
    LastTime = timeMs;

    const core::vector3df movement = Object->position() - LastPosition;
    // Gravity is scaled to seconds: 16 ms of (0, -10, 0) add (0, -0.16, 0).
    FallingMovement += Gravity * (static_cast<f32>(elapsed) * 0.001f);

    if (!(movement + FallingMovement).equals(core::vector3df(0, 0, 0))) {
        bool falling = false;
        // The ellipsoid's centre is the node's position minus Translation, so it is subtracted on
        // the way in and added back to the result.
        const core::vector3df rest =
            collision->moveEllipsoid(World, LastPosition - Translation, Radius, movement, ReferenceTriangle,
                                     falling, SlidingSpeed, FallingMovement);
        Falling = falling;
        // Without this, gravity would pile up while the node stands, and it would drop at that
        // speed when it left an edge.
        if (!Falling)
            FallingMovement.set(0, 0, 0);
        Object->setPositionRaw(rest + Translation);
    }

    if (AnimateCameraTarget && IsCamera) {
        if (auto* camera = dynamic_cast<ICameraSceneNode*>(Object)) {
            // The part of the movement that collision changed. If the camera wanted (4, 0, 0) and
            // got (1, 0, 0), the target moves by (-3, 0, 0); this assumes the target had already
            // moved along with the camera.
            const core::vector3df correction = (Object->position() - LastPosition) - movement;
            camera->setTarget(camera->target() + correction);
        }
    }
    // Taken after the write-back, so the next difference holds only what others did to the node.
    LastPosition = Object->position();
}

ISceneNodeAnimator* CSceneNodeAnimatorCollisionResponse::clone(ISceneNode*, ISceneManager* sceneManager, void*)
{
    // The copy is first bound to this animator's node and switches by followNode when it is run on
    // another.
    return new CSceneNodeAnimatorCollisionResponse(sceneManager ? sceneManager : SceneManager, World, Object,
                                                   Radius, Gravity, Translation, SlidingSpeed);
}

void CSceneNodeAnimatorCollisionResponse::writeAttributes(io::IAttributes* out,
                                                          io::SAttributeReadWriteOptions*) const
{
    out->appendVector3d("Radius", Radius);
    out->appendVector3d("Translation", Translation);
    out->appendBool("AnimateCameraTarget", AnimateCameraTarget);
}

void CSceneNodeAnimatorCollisionResponse::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions*)
{
    Radius = in->fetchVector3d("Radius");
    Translation = in->fetchVector3d("Translation");
    AnimateCameraTarget = in->fetchBool("AnimateCameraTarget");
}

} // namespace ulx::scene
