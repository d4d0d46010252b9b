#pragma once
// The stock collision response: every frame the movement something else gave
// the node since the last frame, plus the fall gravity has built up, is
// slid through the world's triangles by the scene's collision manager, and
// the node is put where its ellipsoid came to rest. A camera's target moves
// by the same correction, so the view direction stays.

#include "scene/ISceneNodeAnimatorCollisionResponse.h"

#include "foundation/core/triangle3d.h"

namespace ulx::scene {

class CSceneNodeAnimatorCollisionResponse : public ISceneNodeAnimatorCollisionResponse
{
public:
    // The world is referenced when given; the node and the scene manager are
    // not. The clock starts at the virtual time now.
    CSceneNodeAnimatorCollisionResponse(ISceneManager* sceneManager, ITriangleSelector* world, ISceneNode* node,
                                        const core::vector3df& ellipsoidRadius, const core::vector3df& gravity,
                                        const core::vector3df& ellipsoidTranslation, f32 slidingSpeed);
    ~CSceneNodeAnimatorCollisionResponse() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_COLLISION_RESPONSE; }

    // "Radius", "Translation", "AnimateCameraTarget"; gravity and sliding
    // speed are not part of the form.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

    bool isFalling() const override { return Falling; }
    void setEllipsoidRadius(const core::vector3df& radius) override { Radius = radius; }
    core::vector3df getEllipsoidRadius() const override { return Radius; }
    void jump(f32 speed) override;
    void setEllipsoidTranslation(const core::vector3df& translation) override { Translation = translation; }
    core::vector3df getEllipsoidTranslation() const override { return Translation; }
    // Restarts the clock and ends a fall.
    void setWorld(ITriangleSelector* world) override;
    ITriangleSelector* getWorld() const override { return World; }
    void setGravity(const core::vector3df& gravity) override { Gravity = gravity; }
    core::vector3df getGravity() const override { return Gravity; }

private:
    // Starts the position and time bookkeeping over for node.
    void followNode(ISceneNode* node);

    core::vector3df Radius;
    core::vector3df Gravity;
    core::vector3df Translation;
    core::vector3df FallingMovement;
    core::vector3df LastPosition;
    core::triangle3df ReferenceTriangle;
    ITriangleSelector* World;
    ISceneNode* Object = nullptr;
    ISceneManager* SceneManager;
    u32 LastTime = 0;
    f32 SlidingSpeed;
    bool Falling = false;
    bool IsCamera = false;
    bool AnimateCameraTarget = true;
};

} // namespace ulx::scene
