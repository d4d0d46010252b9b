#pragma once
// The rigid physics body (behaviour 118): on its first frame it asks the
// scene's physics world for a body of a simple shape at its node's place,
// then puts the node where the body is every frame. It can run an action
// list when the body hits something hard enough, at most once per
// interval, and it takes the body out of the world when its node goes.
//
// The node and the body are tied by one offset, the translation by the
// additional position (in the node's scale) followed by the rotation by
// the additional rotation: the body is created at the node's place times
// the offset, the node follows the body times the offset's inverse, and the
// drawing aid draws at the node times the offset. Main thread only.

#include "foundation/core/CMatrix4.h"
#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::physics {
class CBulletBody;
}

namespace ulx::scene {

class CKestoAnimatorRigidPhysicsBody : public CKestoAnimatorBase
{
public:
    enum EBodyType : s32 {
        BODY_SPHERE = 0,
        BODY_BOX = 1,
        BODY_CYLINDER = 2,
        BODY_CAPSULE = 3
    };
    // "Sphere", "Box", "Cylinder", "Capsule", then null.
    static const char* const bodyTypeLiterals[];

    // The defaults let the player's doubles be made empty.
    explicit CKestoAnimatorRigidPhysicsBody(ISceneManager* sceneManager = nullptr);
    ~CKestoAnimatorRigidPhysicsBody() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Ids are not kept, and the list is not searched.
    IQBAction* findActionOfType(s32) override { return nullptr; }
    void replaceNodeId(s32, s32) override {}
    // Takes the body out of the current physics world.
    void nodeRemoved() override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    // Passed to the body; nothing without one.
    virtual void setLinearVelocity(f32 x, f32 y, f32 z);

    // Null until the first frame found a world that made one; no reference
    // for the caller.
    physics::CBulletBody* body() const { return Body; }
    bool created() const { return Created; }
    // The node's place (its world position and rotation) times the offset:
    // where the body is made for the node.
    core::matrix4 bodyPlaceOf(const ISceneNode* node) const;
    // The node's world transformation (scale included, so the shape has
    // its size) times the additional translation and rotation: where the
    // drawing aid draws, which is the body's place turned by the node's
    // scale.
    core::matrix4 aidTransformationOf(const ISceneNode* node) const;
    // Maps the body's transformation to the node's.
    const core::matrix4& offsetTransformation() const { return Offset; }

    s32 BodyType = BODY_BOX;
    f32 Density = 1;
    core::vector3df AdditionalRotation;
    core::vector3df AdditionalPosition;
    core::vector3df Size = core::vector3df(10, 10, 10);
    bool DoActionOnImpact = false;
    s32 TriggerMaximalEveryMs = 100;
    f32 MinimalForceToTrigger = 3.2f;

private:
    enum { SLOT_ACTION = 0 };

    void createBody(ISceneNode* node);
    // Translation by the additional position in the node's scale, then the
    // additional rotation.
    core::matrix4 offsetOf(const ISceneNode* node) const;

    bool Created = false;
    physics::CBulletBody* Body = nullptr;
    core::matrix4 Offset;
    u32 LastTriggerMs = 0;
};

} // namespace ulx::scene
