/*
 * Corrects a node's position after others have moved it, by an ellipsoid query against the world
 * selector or by following a physics body. animateNode takes the difference from LastPosition as
 * the wanted move and writes the corrected position back. A step that meets a new node only
 * records it. LastPosition is renewed at the end of each full step, so a correction does not count
 * as movement in the next one. jump and the setters leave values in members that the next step
 * reads.
 */
#include "player/behaviours/CKestoAnimatorCollisionResponse.h"

#include "foundation/core/CMatrix4.h"
#include "foundation/io/IAttributes.h"
#include "foundation/os/ulxOs.h"
#include "player/CBulletBody.h"
#include "player/CKestoDeserializer.h"
#include "player/CKestoSerializer.h"
#include "player/CUlxEditServices.h"
#include "player/IPhysicsSimulation.h"
#include "player/IQBControlInterface.h"
#include "player/behaviours/KestoAnimatorTypes.h"
#include "player/nodes/KestoNodeTypes.h"
#include "scene/ICameraSceneNode.h"
#include "scene/ISceneCollisionManager.h"
#include "scene/ISceneManager.h"
#include "scene/ISceneNode.h"
#include "scene/ITriangleSelector.h"
#include "video/IVideoDriver.h"
#include "video/SMaterial.h"

#include <algorithm>
#include <cmath>

namespace ulx::scene {

namespace {

constexpr f32 radiansToDegreesF = 57.29577951308232f;

bool isZeroVector(const core::vector3df& v)
{
    return std::fabs(v.X) <= 0.000001f && std::fabs(v.Y) <= 0.000001f && std::fabs(v.Z) <= 0.000001f;
}

// 16 segments of the ellipse with radii a and b on the axes u and v.
void drawEllipse(video::IVideoDriver* driver, const core::vector3df& centre, const core::vector3df& u,
                 const core::vector3df& v, video::SColor colour)
{
    core::vector3df previous = centre + u;
    // u and v already carry the radii. Step 4 has the angle pi/2 and lands on centre + v; step 16
    // returns to centre + u and closes the curve.
    for (s32 i = 1; i <= 16; ++i) {
        const f32 a = static_cast<f32>(i) / 16.0f * 6.2831853f;
        const core::vector3df next = centre + u * std::cos(a) + v * std::sin(a);
        driver->drawLine3D(previous, next, colour);
        previous = next;
    }
}

} // namespace

CKestoAnimatorCollisionResponse::CKestoAnimatorCollisionResponse(ISceneManager* sceneManager,
                                                                 ITriangleSelector* world, ISceneNode* node,
                                                                 const core::vector3df& size,
                                                                 const core::vector3df& gravity,
                                                                 const core::vector3df& relativePosition,
                                                                 f32 slidingValue)
    : Size(size), RelativePosition(relativePosition), Gravity(gravity), World(world), Node(node),
      SceneManager(sceneManager), LastAnimationTime(os::virtualTimeMs()), SlidingValue(slidingValue)
{
    if (World)
        World->addReference();
    if (Node) {
        LastPosition = Node->position();
        IsCamera = Node->typeId() == EKNT_CAMERA;
    }
}

CKestoAnimatorCollisionResponse::~CKestoAnimatorCollisionResponse()
{
    if (World)
        World->releaseReference();
    if (PhysicsBody)
        PhysicsBody->releaseReference();
}

s32 CKestoAnimatorCollisionResponse::typeId() const
{
    return EKAT_COLLISION_RESPONSE;
}

// Clearing Node makes the next animateNode see a changed node and take its recording branch, which
// renews LastPosition and the camera flag.
void CKestoAnimatorCollisionResponse::restart()
{
    Node = nullptr;
    LastAnimationTime = os::virtualTimeMs();
}

// In the ellipsoid path the stored value counts down in milliseconds: a speed of 2 gives 200, so
// the push fades out over 200 ms. With a body the next step uses it up at once.
void CKestoAnimatorCollisionResponse::jump(f32 speed)
{
    if (std::fabs(JumpVelocity) <= 0.000001f)
        JumpVelocity = speed * 100.0f;
}

void CKestoAnimatorCollisionResponse::setWorld(ITriangleSelector* world)
{
    Falling = false;
    LastAnimationTime = os::virtualTimeMs();
    // The new selector gains its reference before the old one loses its own, so setting the same
    // selector again cannot drop its last reference.
    if (world)
        world->addReference();
    if (World)
        World->releaseReference();
    World = world;
}

void CKestoAnimatorCollisionResponse::setLinearVelocity(f32 x, f32 y, f32 z)
{
    if (PhysicsBody)
        PhysicsBody->setLinearVelocity(x, y, z);
}

// Runs at most once per animator, because the flag is set before the early return: if no physics
// world exists now, later steps stay with the ellipsoid query.
void CKestoAnimatorCollisionResponse::tryPhysicsBody(ISceneNode* node)
{
    PhysicsBodyTried = true;
    ulxedit::CUlxEditServices* services = ulxedit::getUlxEditServices();
    IQBControlInterface* control = services ? services->controlInterface() : nullptr;
    physics::IPhysicsSimulation* world = control ? control->getPhysicsWorld() : nullptr;
    if (!world)
        return;
    const core::vector3df at = node->worldPosition();
    const core::vector3df turn = node->rotation();
    // The world keeps its own reference; this one keeps the body answering
    // should the world go first.
    PhysicsBody = world->createBody(4, at.X, at.Y, at.Z, turn.X, turn.Y, turn.Z, Size.X, 2 * Size.Y, Size.X, 1.0f,
                                    AffectedByGravity);
    if (PhysicsBody) {
        PhysicsBody->addReference();
        HasPhysicsBody = true;
    }
}

void CKestoAnimatorCollisionResponse::animateNode(ISceneNode* node, u32 timeMs)
{
    // For a changed node LastPosition still belongs to the old one, and the gap between the two
    // would pass for one frame's movement.
    if (node != Node) {
        Node = node;
        if (node) {
            LastPosition = node->position();
            IsCamera = node->typeId() == EKNT_CAMERA;
        }
        LastAnimationTime = os::virtualTimeMs();
        return;
    }
    if (!node || !World)
        return;

    // The cap keeps a pause from turning into one large fall: 400 ms counts as 150.
    // LastAnimationTime is also set from os::virtualTimeMs(), so timeMs has to come from the same
    // clock.
    const f32 dt = static_cast<f32>(std::min<u32>(timeMs - LastAnimationTime, 150));
    LastAnimationTime = timeMs;

    core::vector3df position = node->position();
    core::vector3df move = position - LastPosition;
    auto* camera = IsCamera ? dynamic_cast<ICameraSceneNode*>(node) : nullptr;
    // Taken before the position is corrected, so that adding it to the final position moves the
    // target along by the same amount.
    const core::vector3df cameraOffset = camera ? camera->target() - position : core::vector3df(0, 0, 0);

    // The strength comes from the scene manager, not from the Gravity member. A scene gravity of
    // 10 gives g = -1, downwards on Y.
    const f32 g = AffectedByGravity && SceneManager ? SceneManager->gravity() * -0.1f : 0.0f;

    if (!PhysicsBodyTried)
        tryPhysicsBody(node);

    if (PhysicsBody) {
        node->setPositionRaw(PhysicsBody->transformation().translation() + RelativePosition);
        core::vector3df velocity = move * 6.0f;
        const core::vector3df now = PhysicsBody->linearVelocity();
        // The velocity is set anew each step, so the current vertical speed is added or a fall
        // would never build up.
        if (AffectedByGravity)
            velocity.Y += now.Y;
        if (JumpVelocity > 0) {
            // After jump(2) JumpVelocity is 200 and j is 12. It is applied only while the vertical
            // speed is below 0.12, so nearly at rest; in mid-air the request is dropped, as
            // JumpVelocity is cleared either way.
            const f32 j = JumpVelocity * 0.01f * 6.0f;
            if (std::fabs(now.Y) < j * 0.01f)
                velocity.Y += j;
            JumpVelocity = 0;
        }
        PhysicsBody->setLinearVelocity(velocity.X, velocity.Y, velocity.Z);
    } else {
        // The fall gets faster with the time since FallStart, for 5 seconds at most. With g = -1
        // and dt = 16, half a second into a fall the step is -8. On the ground the factor 0.001
        // leaves -0.016, enough to pass the zero test below, so a standing node is still queried
        // and can start to fall.
        const f32 k = Falling ? std::min(static_cast<f32>(timeMs - FallStart) / 1000.0f, 5.0f) : 0.001f;
        const core::vector3df gravityStep(0, dt * g * k, 0);
        if (JumpVelocity > 0) {
            move.Y += JumpVelocity * 0.001f * dt;
            JumpVelocity -= dt;
            if (JumpVelocity < 0)
                JumpVelocity = 0;
        }
        if (!isZeroVector(move + gravityStep)) {
            // Unless fixed, a value from the constructor, the setter or a loaded block is replaced
            // here as soon as there is movement; 5 units give 0.0005.
            if (!SlidingValueFixed)
                SlidingValue = (move + gravityStep).length() * 0.0001f;
            ISceneCollisionManager* collision = SceneManager ? SceneManager->collisionManager() : nullptr;
            if (collision) {
                core::triangle3df contact;
                bool falling = false;
                // The node must not collide with itself. The setting sits on the selector, which
                // others may hold too, so it is cleared right after the query.
                World->setNodeToSkip(node);
                const core::vector3df centre =
                    collision->moveEllipsoid(World, LastPosition - RelativePosition, Size, move, contact, falling,
                                             SlidingValue, gravityStep);
                World->setNodeToSkip(nullptr);
                position = centre + RelativePosition;
                if (falling) {
                    // Set only on the change from standing to falling; renewed each step, it would
                    // hold k at one frame's length and the fall would not speed up.
                    if (!Falling)
                        FallStart = timeMs;
                    Falling = true;
                } else {
                    Falling = false;
                }
                node->setPositionRaw(position);
                const bool touched = !isZeroVector(contact.A) || !isZeroVector(contact.B) ||
                                     !isZeroVector(contact.C);
                if (EnableInclination && !Falling && touched) {
                    const f32 yaw = node->rotation().Y;
                    const core::vector3df middle = (contact.A + contact.B + contact.C) / 3.0f;
                    // Turning the contact triangle by the yaw about its middle gives the slope
                    // relative to the node's heading. A normal of (0, 1, 0) then means no tilt,
                    // (0, 1, 1) an X rotation of 45 degrees and (1, 1, 0) a Z rotation of -45.
                    core::vector3df a = contact.A, b = contact.B, c = contact.C;
                    a.rotateAroundY(yaw, middle);
                    b.rotateAroundY(yaw, middle);
                    c.rotateAroundY(yaw, middle);
                    const core::vector3df n = (b - a).cross(c - a);
                    node->setRotationRaw(core::vector3df(std::atan2(n.Z, n.Y) * radiansToDegreesF, yaw,
                                                         -std::atan2(n.X, n.Y) * radiansToDegreesF));
                }
            }
        }
    }

    if (camera && !node->animatorOfType(EKAT_CAMERA_MODEL_VIEWER))
        camera->setTarget(node->position() + cameraOffset);
    LastPosition = node->position();
}

ISceneNodeAnimator* CKestoAnimatorCollisionResponse::clone(ISceneNode* node, ISceneManager* sceneManager,
                                                           void* reserved)
{
    (void)node;
    (void)reserved;
    // The copy gets no node, so its first step records one; a fall, a jump or a physics body stays
    // with the original.
    auto* copy = new CKestoAnimatorCollisionResponse(sceneManager ? sceneManager : SceneManager, World, nullptr, Size,
                                                     Gravity, RelativePosition, SlidingValue);
    copy->EnableInclination = EnableInclination;
    copy->AffectedByGravity = AffectedByGravity;
    return copy;
}

void CKestoAnimatorCollisionResponse::writeAttributes(io::IAttributes* out,
                                                      io::SAttributeReadWriteOptions* options) const
{
    (void)options;
    if (!out)
        return;
    out->appendVector3d("Size", Size);
    out->appendVector3d("RelativePosition", RelativePosition);
    out->appendBool("AffectedByGravity", AffectedByGravity);
    out->appendBool("EnableInclination", EnableInclination);
}

void CKestoAnimatorCollisionResponse::readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options)
{
    (void)options;
    if (!in)
        return;
    Size = in->fetchVector3d("Size");
    RelativePosition = in->fetchVector3d("RelativePosition");
    AffectedByGravity = in->fetchBool("AffectedByGravity");
    EnableInclination = in->fetchBool("EnableInclination");
}

void CKestoAnimatorCollisionResponse::writeBlock(CKestoSerializer* writer)
{
    writer->writeVector3(Size);
    // The gravity vector's place: only its y says something, as a flag.
    writer->writeFloat(0.0f);
    writer->writeFloat(AffectedByGravity ? 1.0f : 0.0f);
    writer->writeFloat(0.0f);
    writer->writeVector3(RelativePosition);
    writer->writeInt(EnableInclination ? 1 : 0);
    writer->writeInt(0);
    writer->writeInt(0);
    writer->writeFloat(SlidingValue);
}

// Has to consume the values in the order writeBlock emits them, including those it discards. A y
// of -9.8 switches gravity on just as 1 does, and only the lowest bit of the inclination number
// counts.
void CKestoAnimatorCollisionResponse::readBlock(CKestoDeserializer* reader)
{
    Size = reader->readVector3();
    reader->readFloat();
    AffectedByGravity = !(std::fabs(reader->readFloat()) <= 0.000001f);
    reader->readFloat();
    RelativePosition = reader->readVector3();
    EnableInclination = (reader->readInt() & 1) != 0;
    reader->readInt();
    reader->readInt();
    SlidingValue = reader->readFloat();
}

void CKestoAnimatorCollisionResponse::drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour)
{
    if (!driver || !node)
        return;
    const core::vector3df centre = node->worldPosition() - RelativePosition;
    // The points are computed in world space, so no node transformation may apply.
    driver->setMatrix(video::ETS_WORLD, core::matrix4());
    video::SMaterial material;
    material.Lighting = false;
    driver->setCurrentMaterial(material);
    drawEllipse(driver, centre, core::vector3df(Size.X, 0, 0), core::vector3df(0, 0, Size.Z), colour);
    drawEllipse(driver, centre, core::vector3df(0, Size.Y, 0), core::vector3df(0, 0, Size.Z), colour);
    drawEllipse(driver, centre, core::vector3df(Size.X, 0, 0), core::vector3df(0, Size.Y, 0), colour);
}

} // namespace ulx::scene
