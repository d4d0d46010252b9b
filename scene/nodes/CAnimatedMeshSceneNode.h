#pragma once
// Plays an animated mesh: the scene time becomes a fractional frame of the
// node's loop, the mesh of that frame (or the animated and skinned skinned
// mesh) is drawn with the node's own materials in the solid and/or
// transparent pass, an attached shadow is rebuilt once per frame, and the
// node keeps its MD3 tags in its parent's frame so that children can hang
// on them.

#include "foundation/core/ulxArray.h"
#include "foundation/core/ulxString.h"
#include "scene/IAnimatedMeshMD3.h"
#include "scene/IAnimatedMeshSceneNode.h"
#include "video/SMaterial.h"

namespace ulx::scene {

class IMeshBuffer;
class ISkinnedMesh;

class CAnimatedMeshSceneNode : public IAnimatedMeshSceneNode
{
public:
    // mesh may be null.
    CAnimatedMeshSceneNode(IAnimatedMesh* mesh, ISceneNode* parent, ISceneManager* sceneManager, s32 id,
                           const core::vector3df& position = core::vector3df(0, 0, 0),
                           const core::vector3df& rotation = core::vector3df(0, 0, 0),
                           const core::vector3df& scale = core::vector3df(1, 1, 1));
    ~CAnimatedMeshSceneNode() override;

    void registerForDrawing() override;
    void animate(u32 timeMs) override;
    void draw() override;
    const core::aabbox3df& localBoundingBox() const override { return Box; }
    video::SMaterial* material(u32 i) override { return i < Materials.size() ? &Materials[i] : nullptr; }
    u32 materialCount() const override { return Materials.size(); }
    void updateAbsoluteTransformation() override;
    u32 typeId() const override { return ESNT_ANIMATED_MESH; }
    ISceneNode* clone(ISceneNode* newParent, ISceneManager* newSceneManager, void* reserved) override;

    void setCurrentFrame(f32 frame) override;
    bool setFrameLoop(s32 begin, s32 end) override;
    // Frames per second; kept as frames per millisecond.
    void setAnimationSpeed(f32 framesPerSecond) override { Speed = framesPerSecond * 0.001f; }
    f32 animationSpeed() const override { return Speed / 0.001f; }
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
    // A name the node has no tag of is added, placed at the node's absolute
    // transformation.
    SMD3QuaterionTag* md3TagTransformation(const char* tagName) override;
    ISceneNode* createJointChild(s32, ISceneNodeChangeNotifier*) override { return nullptr; }
    bool removeChildOrShadow(ISceneNode* child) override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

protected:
    // The parent's MD3 tag this node hangs on; only clone changes it.
    core::stringc AttachmentTagName;

private:
    // The frame for scene time timeMs; tells the end receiver when a
    // non-looping animation is past its end.
    f32 frameAt(u32 timeMs);
    void tellAnimationEnded();
    IMesh* frameMesh();
    ISkinnedMesh* skinnedMesh() const;
    // The material buffer i is drawn with; the buffer's own one where the
    // node has no copy for it.
    const video::SMaterial& drawMaterial(u32 i, const IMeshBuffer* buffer) const;
    // Absolute x the buffer's own transformation for skinned meshes.
    core::matrix4 bufferWorld(ISkinnedMesh* skinned, u32 i) const;
    void drawDebugViews(IMesh* frame, ISkinnedMesh* skinned);
    void drawNormals(IMesh* frame, ISkinnedMesh* skinned);
    void drawTagArrows();

    core::array<video::SMaterial> Materials;
    core::aabbox3df Box{-1, -1, -1, 1, 1, 1};
    IAnimatedMesh* Mesh = nullptr;
    // Belongs to Mesh; forgotten with it.
    IMesh* FrameMesh = nullptr;
    u32 StartTime;
    s32 StartFrame = 0;
    s32 EndFrame = 0;
    // Frames per millisecond.
    f32 Speed = 0.25f;
    f32 CurrentFrame = 0;
    f32 LastFrame = 0;
    bool Looping = true;
    bool ReadOnlyMaterials = false;
    IAnimationEndReceiver* EndReceiver = nullptr;
    s32 PassCount = 0;
    IShadowVolumeSceneNode* Shadow = nullptr;
    SMD3QuaterionTagList AbsoluteTags;
};

} // namespace ulx::scene
