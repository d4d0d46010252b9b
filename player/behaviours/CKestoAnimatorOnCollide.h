#pragma once
// The collision trigger (behaviour 108): runs its action list when another
// node (the active camera, or a chosen node) comes within a sphere around
// its node or a box in its node's own coordinates, or, as chosen, when it
// leaves again. It fires on the change of state only, and the list runs on
// the other node. Main thread only.

#include "foundation/core/vector3d.h"
#include "player/behaviours/CKestoAnimatorBase.h"

namespace ulx::scene {

class CKestoAnimatorOnCollide : public CKestoAnimatorBase
{
public:
    enum ETriggeredWhen : s32 {
        ENTERS_RADIUS = 0,
        LEAVES_RADIUS = 1
    };
    enum ENearToWhat : s32 {
        ACTIVE_CAMERA = 0,
        A_SCENE_NODE = 1
    };
    enum ETestArea : s32 {
        AREA_SPHERE = 0,
        AREA_BOX = 1
    };

    explicit CKestoAnimatorOnCollide(ISceneManager* sceneManager);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override;

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;
    void writeBlock(CKestoSerializer* writer) override;
    void readBlock(CKestoDeserializer* reader) override;
    void drawAid(video::IVideoDriver* driver, ISceneNode* node, video::SColor colour) override;

    // Whether the other node's world position lies in the node's area.
    bool isInside(const ISceneNode* node, const core::vector3df& otherPosition) const;
    // The other node was inside at the last test.
    bool inside() const { return Inside; }

    s32 TriggeredWhen = ENTERS_RADIUS;
    s32 NearToWhat = ACTIVE_CAMERA;
    s32 TestArea = AREA_SPHERE;
    f32 Distance = 10;
    core::vector3df Size = core::vector3df(20, 20, 20);
    s32 OtherNodeId = -1;

private:
    enum { SLOT_ACTION = 0 };

    bool Inside = false;
};

} // namespace ulx::scene
