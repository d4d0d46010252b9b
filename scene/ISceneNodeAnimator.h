#pragma once
// An animator (behaviour) attached to a scene node: driven once per frame by
// the node's animate, cloned with the node, optionally fed the camera's
// input events.

#include "foundation/io/IAttributeExchangingObject.h"
#include "scene/device/IEventReceiver.h"

namespace ulx {
class IQBAction;
}

namespace ulx::scene {

class ISceneNode;
class ISceneManager;

// Type ids of the stock animators, and of an animator of no listed kind.
inline constexpr s32 ESNAT_FLY_CIRCLE = 0;
inline constexpr s32 ESNAT_FLY_STRAIGHT = 1;
inline constexpr s32 ESNAT_FOLLOW_SPLINE = 2;
inline constexpr s32 ESNAT_ROTATION = 3;
inline constexpr s32 ESNAT_TEXTURE = 4;
inline constexpr s32 ESNAT_DELETION = 5;
inline constexpr s32 ESNAT_COLLISION_RESPONSE = 6;
inline constexpr s32 ESNAT_CAMERA_FPS = 7;
inline constexpr s32 ESNAT_CAMERA_MAYA = 8;
inline constexpr s32 ESNAT_UNKNOWN = 10;

class ISceneNodeAnimator : public io::IAttributeExchangingObject, public virtual IReferenceCounted, public IEventReceiver
{
public:
    virtual void animateNode(ISceneNode* node, u32 timeMs) = 0;

    // A new animator for node (one reference for the caller), or null.
    virtual ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) = 0;

    // When true the camera forwards input events to handleEvent.
    virtual bool wantsCameraEvents() const { return false; }

    virtual s32 typeId() const { return ESNAT_UNKNOWN; }

    virtual void restart() {}

    virtual IQBAction* findActionOfType(s32 type)
    {
        (void)type;
        return nullptr;
    }

    // Animators that refer to nodes by id move their references.
    virtual void replaceNodeId(s32 oldId, s32 newId)
    {
        (void)oldId;
        (void)newId;
    }

    // The node is being deleted from the scene manager's queue.
    virtual void nodeRemoved() {}

    bool handleEvent(const SEngineEvent& event) override
    {
        (void)event;
        return false;
    }
};

} // namespace ulx::scene
