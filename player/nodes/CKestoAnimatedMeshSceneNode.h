#pragma once
// The program's animated mesh node ("kanm"): plays a frame loop of an
// animated mesh (in practice a skinned mesh with named ranges) at a speed in
// frames per millisecond, looping or holding its end and telling an end
// receiver. When the frame jumps, the joints blend from the pose they had to
// the new one over a blend time (only once the node has been drawn). Named
// ranges are chosen through the "Animation" attribute, and dummy
// transformation children can follow joints. Main thread only.

#include "foundation/core/ulxArray.h"
#include "player/IKestoSerializationSupport.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "scene/ISkinnedMesh.h"
#include "video/SMaterial.h"

class CKestoDummyTransformationSceneNode;

namespace ulx::scene {

class ISkinnedMesh;
class IShadowVolumeSceneNode;

class CKestoAnimatedMeshSceneNode : public IAnimatedMeshSceneNode, public IKestoSerializationSupport
{
public:
    // A joint's animated pose as the skinned mesh keeps it: position, scale
    // and rotation.
    struct SJointBlendingBeginState
    {
        core::vector3df position;
        core::vector3df scale;
        core::quaternion rotation;
    };

    // A dummy transformation child that follows a joint. The node is held
    // with a reference; nodeId names it until the record is complete.
    struct SAnimatedDummySceneNodeChild
    {
        CKestoDummyTransformationSceneNode* node = nullptr;
        s32 jointIndex = 0;
        s32 nodeId = -1;
    };

    // Joins the parent (telling the notifier, which may be null); the start
    // time is now, then setMesh with the mesh (null allowed).
    CKestoAnimatedMeshSceneNode(ISceneNodeChangeNotifier* notifier, IAnimatedMesh* mesh, ISceneNode* parent,
                                ISceneManager* sceneManager, s32 id,
                                const core::vector3df& position = core::vector3df(0, 0, 0),
                                const core::vector3df& rotation = core::vector3df(0, 0, 0),
                                const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CKestoAnimatedMeshSceneNode() override;

    // The frame, then the node base, then the joint-bound children.
    void animate(u32 timeMs) override;
    // The solid and/or the transparent pass, by the materials.
    void registerForDrawing() override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    video::SMaterial* material(u32 i) override;
    u32 materialCount() const override { return Materials.size(); }
    u32 typeId() const override;
    // Keeps the end receiver with a reference of its own; starts without a
    // shadow. Made without any parent, it carries one reference for the
    // caller.
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* changeNotifier) override;
    // Binds the dummy children entries to their nodes once the record is
    // read; entries without a dummy transformation node go.
    void reservedHook() override;
    void afterCloneHook(ISceneNode* sourceChild, ISceneNode* clonedChild) override;

    // Clamped into the loop; the start time follows, so playback goes on
    // from there. A blend starts from the previous frame.
    void setCurrentFrame(f32 frame) override;
    bool setFrameLoop(s32 begin, s32 end) override;
    // Frames per millisecond, unlike the engine's node.
    void setAnimationSpeed(f32 framesPerMs) override { Speed = framesPerMs; }
    f32 animationSpeed() const override { return Speed; }
    IShadowVolumeSceneNode* addShadowVolumeNode(IMesh* shadowMesh = nullptr, s32 id = -1, bool zFail = true,
                                                f32 infinity = 10000.0f) override;
    s32 jointCount() const override;
    bool setMD2AnimationByName(const char* name) override;
    bool setMD2AnimationByType(u32 type) override;
    f32 frameNumber() const override { return CurrentFrame; }
    s32 startFrame() const override { return StartFrame; }
    s32 endFrame() const override { return EndFrame; }
    void setLoopMode(bool looping) override { Looping = looping; }
    void setAnimationEndReceiver(IAnimationEndReceiver* receiver) override;
    void setReadOnlyMaterials(bool readOnly) override { ReadOnlyMaterials = readOnly; }
    bool isReadOnlyMaterials() const override { return ReadOnlyMaterials; }
    void setMesh(IAnimatedMesh* mesh) override;
    IAnimatedMesh* getMesh() override { return Mesh; }
    // This node has no tags.
    SMD3QuaterionTag* md3TagTransformation(const char*) override { return nullptr; }
    // A dummy transformation child following the joint, for a skinned mesh
    // that is not static; null otherwise.
    ISceneNode* createJointChild(s32 jointIndex, ISceneNodeChangeNotifier* notifier) override;
    bool removeChildOrShadow(ISceneNode* child) override;

    // True when the mesh is a skinned mesh that reports itself static.
    virtual bool hasStaticSkinnedMesh() const;
    // The first named range whose ends, clamped as setFrameLoop clamps
    // them, are the loop; null for none or a mesh that is not skinned.
    ISkinnedMesh::SNamedAnimationRange* findCurrentNamedRange() const;

    bool isLooping() const { return Looping; }
    bool isBlending() const { return Blending; }
    s32 blendTimeMs() const { return BlendTime; }
    bool isBlendRunning() const { return BlendRunning; }
    bool hasBeenDrawn() const { return Drawn; }
    IShadowVolumeSceneNode* shadow() const { return Shadow; }
    IAnimationEndReceiver* animationEndReceiver() const { return EndReceiver; }
    const core::array<SAnimatedDummySceneNodeChild>& dummyChildren() const { return DummyChildren; }

    // Box, flags, loop, speed, blend time, mesh reference, dummy children.
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // For nodes that stand in for this kind, in the node base's argument
    // order; nothing beyond the defaults.
    CKestoAnimatedMeshSceneNode(ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                                const core::vector3df& position, const core::vector3df& rotation,
                                const core::vector3df& scale, ISceneNodeChangeNotifier* notifier);

private:
    ISkinnedMesh* skinnedMesh() const;
    f32 frameAt(u32 timeMs);
    void tellAnimationEnded();
    void startBlend(f32 fromFrame);
    void animateMeshToFrame(f32 frame);
    IMesh* frameMesh();
    void updateJointChildren();
    void readAnimationAttribute(io::IAttributes* in);
    void releaseDummyChildren();

    core::array<video::SMaterial> Materials;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    IAnimatedMesh* Mesh = nullptr;
    IMesh* FrameMesh = nullptr;
    u32 StartTime = 0;
    s32 StartFrame = 0;
    s32 EndFrame = 0;
    f32 Speed = 0.25f;
    f32 CurrentFrame = 0;
    f32 LastFetchedFrame = 0;
    bool Looping = true;
    bool ReadOnlyMaterials = false;
    bool Blending = true;
    s32 BlendTime = 250;
    u32 BlendStart = 0;
    bool BlendRunning = false;
    bool Drawn = false;
    IAnimationEndReceiver* EndReceiver = nullptr;
    s32 DrawCounter = 0;
    IShadowVolumeSceneNode* Shadow = nullptr;
    core::array<SJointBlendingBeginState> BlendBeginStates;
    core::array<SAnimatedDummySceneNodeChild> DummyChildren;
};

// A new null-terminated list: the mesh's range names in order when it is a
// skinned mesh (count = their number, else 0), then "<edit>" when asked,
// "All" and "None". The caller frees the list with delete[], not the texts,
// which stay the mesh's.
const char** createAnimationNameLiterals(s32& count, IAnimatedMesh* mesh, bool withEditEntry);

} // namespace ulx::scene
