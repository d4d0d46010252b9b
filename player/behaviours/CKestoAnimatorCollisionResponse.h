#pragma once
// The collision response (behaviour 103): keeps its node, seen as an
// ellipsoid, from passing through the scene's world collision selector,
// lets it fall and jump, and optionally tilts it to the slope it stands on.
// Once per frame it takes the movement other behaviours gave the node since
// the last frame and asks the scene's collision manager to slide it along
// the world. With a physics world in the player it drives a body of its own
// instead and lets the node follow it. A camera keeps its look direction
// while its position is corrected.
//
// Built on the engine's collision-response interface rather than on the
// player's behaviour base; the scene manager is not counted, the world
// selector is. Main thread only.

#include "foundation/core/triangle3d.h"
#include "foundation/core/vector3d.h"
#include "player/IKestoSerializationSupport.h"
#include "player/behaviours/IKestoAnimationDrawerSupport.h"
#include "scene/ISceneNodeAnimatorCollisionResponse.h"

namespace ulx::physics {
class CBulletBody;
}

namespace ulx::scene {

class CKestoAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse,
                                        public IKestoSerializationSupport,
                                        public IKestoAnimationDrawerSupport
{
public:
    // A reference is taken on the selector when given; a given node is
    // recorded at once. The gravity vector is kept and not used. The
    // defaults are the factory's, so a test double can be made empty.
    explicit CKestoAnimatorCollisionResponse(ISceneManager* sceneManager = nullptr, ITriangleSelector* world = nullptr,
                                             ISceneNode* node = nullptr,
                                             const core::vector3df& size = core::vector3df(6, 12, 6),
                                             const core::vector3df& gravity = core::vector3df(0, -1, 0),
                                             const core::vector3df& relativePosition = core::vector3df(0, 3, 0),
                                             f32 slidingValue = 0.0005f);
    ~CKestoAnimatorCollisionResponse() override;
    CKestoAnimatorCollisionResponse(const CKestoAnimatorCollisionResponse&) = delete;
    CKestoAnimatorCollisionResponse& operator=(const CKestoAnimatorCollisionResponse&) = delete;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // The next step records the node's position without moving it.
    void restart() override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    // Three ellipses of the radii around the ellipsoid's centre.
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    bool isFalling() const override { return Falling; }
    void setEllipsoidRadius(const core::vector3df& radius) override { Size = radius; }
    core::vector3df getEllipsoidRadius() const override { return Size; }
    // A jump under way is not restarted.
    void jump(f32 speed) override;
    void setEllipsoidTranslation(const core::vector3df& translation) override { RelativePosition = translation; }
    core::vector3df getEllipsoidTranslation() const override { return RelativePosition; }
    // Ends a fall and restarts the clock; the new selector is held with a
    // reference and the old one released.
    void setWorld(ITriangleSelector* world) override;
    ITriangleSelector* getWorld() const override { return World; }
    void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
    core::vector3df getGravity() const override { return Gravity; }

    virtual void setAffectedByGravity(bool on) { AffectedByGravity = on; }
    virtual bool affectedByGravity() const { return AffectedByGravity; }
    virtual bool hasPhysicsBody() const { return HasPhysicsBody; }
    // The distance kept from surfaces in the collision query.
    virtual void setSlidingValue(f32 value) { SlidingValue = value; }
    virtual f32 slidingValue() const { return SlidingValue; }
    // From now on the sliding value is no longer derived from the movement.
    virtual void fixSlidingValue() { SlidingValueFixed = true; }
    // Passed to the physics body; nothing without one.
    virtual void setLinearVelocity(f32 x, f32 y, f32 z);

    bool inclinationEnabled() const { return EnableInclination; }
    void setInclinationEnabled(bool on) { EnableInclination = on; }
    f32 jumpVelocity() const { return JumpVelocity; }
    // Null until made; owned by the physics world.
    physics::CBulletBody* physicsBody() const { return PhysicsBody; }

private:
    void tryPhysicsBody(ISceneNode* node);

    core::vector3df Size;
    core::vector3df RelativePosition;
    core::vector3df Gravity;
    bool AffectedByGravity = true;
    core::vector3df LastPosition;
    ITriangleSelector* World = nullptr;
    ISceneNode* Node = nullptr;
    ISceneManager* SceneManager;
    u32 LastAnimationTime;
    f32 SlidingValue;
    bool Falling = false;
    bool IsCamera = false;
    bool EnableInclination = false;
    bool SlidingValueFixed = false;
    u32 FallStart = 0;
    f32 JumpVelocity = 0;
    bool HasPhysicsBody = false;
    bool PhysicsBodyTried = false;
    physics::CBulletBody* PhysicsBody = nullptr;
};

} // namespace ulx::scene
