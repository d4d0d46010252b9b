#pragma once
// A node that plays an animated mesh: a frame loop run at a speed in frames
// per millisecond, looping or stopping at its end, with MD2 animations, MD3
// attachment tags and an optional stencil shadow. Main thread only.

#include "scene/ESceneNodeTypes.h"
#include "scene/ISceneNode.h"

namespace ulx::scene {

class IAnimatedMesh;
class IAnimationEndReceiver;
class IMesh;
class IShadowVolumeSceneNode;
struct SMD3QuaterionTag;

inline constexpr u32 ESNT_ANIMATED_MESH = makeNodeTypeId('a', 'm', 's', 'h');

class IAnimatedMeshSceneNode : public ISceneNode
{
public:
    IAnimatedMeshSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                           const core::vector3df& position = core::vector3df(0, 0, 0),
                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                           const core::vector3df& scale = core::vector3df(1, 1, 1),
                           ISceneNodeChangeNotifier* notifier = nullptr)
        : ISceneNode(parent, sceneManager, id, position, rotation, scale, notifier)
    {
    }

    // Clamped into the loop; the timing restarts from there.
    virtual void setCurrentFrame(f32 frame) = 0;
    // The two ends are ordered and clamped into the mesh's frames.
    virtual bool setFrameLoop(s32 begin, s32 end) = 0;
    virtual void setAnimationSpeed(f32 framesPerSecond) = 0;
    virtual f32 animationSpeed() const = 0;
    // A shadow of shadowMesh (the node's mesh when null) as a child of this
    // node, which holds it; null without a stencil buffer or when the node
    // already has a shadow. No reference for the caller.
    virtual IShadowVolumeSceneNode* addShadowVolumeNode(IMesh* shadowMesh = nullptr, s32 id = -1,
                                                        bool zFail = true, f32 infinity = 10000.0f) = 0;
    virtual s32 jointCount() const = 0;
    // MD2 meshes only; false for others and for unknown animations.
    virtual bool setMD2AnimationByName(const char* name) = 0;
    virtual bool setMD2AnimationByType(u32 type) = 0;
    virtual f32 frameNumber() const = 0;
    virtual s32 startFrame() const = 0;
    virtual s32 endFrame() const = 0;
    virtual void setLoopMode(bool looping) = 0;
    // The node keeps a reference to the receiver; null removes it.
    virtual void setAnimationEndReceiver(IAnimationEndReceiver* receiver) = 0;
    virtual void setReadOnlyMaterials(bool readOnly) = 0;
    virtual bool isReadOnlyMaterials() const = 0;
    // The node takes a reference to the mesh; null is ignored.
    virtual void setMesh(IAnimatedMesh* mesh) = 0;
    // No reference for the caller.
    virtual IAnimatedMesh* getMesh() = 0;
    // The named tag in the parent's frame, kept by the node until its next
    // update; null when the node has no tags.
    virtual SMD3QuaterionTag* md3TagTransformation(const char* tagName) = 0;
    // A child that follows a joint; null where the kind has none. No
    // reference for the caller.
    virtual ISceneNode* createJointChild(s32 jointIndex, ISceneNodeChangeNotifier* notifier) = 0;
    // The shadow only lets go of its reference (it stays a child); any other
    // child is removed as removeChild does.
    virtual bool removeChildOrShadow(ISceneNode* child) = 0;
};

} // namespace ulx::scene
