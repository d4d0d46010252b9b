#pragma once
// The third-person camera (behaviour 114) for the player's "kcam" nodes:
// the camera looks at a followed node (plus a target height) on every
// step, in the editor and while inactive too, and, by its follow mode,
// stays put, stays behind the node as it turns (optionally smoothed), or
// keeps a fixed offset. With "CollideWithWorld" it is pulled in front of
// world geometry that lies between the node and the camera. The player
// hands it the scene's world collision selector.

#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class ITriangleSelector;

class CKestoAnimator3rdPersonCamera : public CKestoAnimatorBase
{
public:
    enum EFollowMode : s32 { FOLLOW_FIXED = 0, FOLLOW_BEHIND = 1, FOLLOW_BEHIND_FIXED_ROTATION = 2 };

    // The defaults let a test double be made empty.
    explicit CKestoAnimator3rdPersonCamera(ISceneManager* sceneManager = nullptr,
                                           gui::ICursorControl* cursorControl = nullptr);
    ~CKestoAnimator3rdPersonCamera() override;

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;
    // Moves the stored follow id; the followed node itself stays.
    void replaceNodeId(s32 oldId, s32 newId) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    // Holds the new selector with a reference and releases the old one.
    virtual void setWorldSelector(ITriangleSelector* selector);
    virtual void setCollideWithWorld(bool on) { CollideWithWorld = on; }

    // May be null; no reference for the caller.
    ISceneNode* followedNode() const { return FollowedNode; }
    // The node is held with a reference; its id becomes the follow id.
    void setFollowedNode(ISceneNode* node);

    void setFollowMode(s32 mode) { FollowMode = mode; }
    void setFollowSmoothingSpeed(f32 speed) { FollowSmoothingSpeed = speed; }
    void setTargetHeight(f32 height) { TargetHeight = height; }

    s32 followNodeId() const { return FollowNodeId; }
    s32 followMode() const { return FollowMode; }
    f32 followSmoothingSpeed() const { return FollowSmoothingSpeed; }
    f32 targetHeight() const { return TargetHeight; }
    bool collideWithWorld() const { return CollideWithWorld; }
    ITriangleSelector* worldSelector() const { return WorldSelector; }
    const core::vector3df& relativeOffset() const { return RelativeOffset; }

private:
    s32 FollowNodeId = -1;
    f32 FollowSmoothingSpeed = 15.0f;
    core::vector3df AdditionalRotation;
    s32 FollowMode = FOLLOW_BEHIND;
    f32 TargetHeight = 0;
    ITriangleSelector* WorldSelector = nullptr;
    bool CollideWithWorld = true;
    u32 LastAnimationTime = 0;
    core::vector3df RelativeOffset;
    core::vector3df TargetOffset;
    ISceneNode* FollowedNode = nullptr;
    bool Resolved = false;
    bool Changed = true;
};

} // namespace ulx::scene
