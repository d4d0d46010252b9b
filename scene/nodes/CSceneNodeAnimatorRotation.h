#pragma once
// Turns its node at a constant rate: the rotation is given in degrees per
// 10 ms of scene time about X, Y and Z.

#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CSceneNodeAnimatorRotation : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorRotation(u32 startTimeMs, const core::vector3df& rotation);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_ROTATION; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    core::vector3df Rotation;
    // Moves to the time of every call that turned the node.
    u32 StartTime;
};

} // namespace ulx::scene
