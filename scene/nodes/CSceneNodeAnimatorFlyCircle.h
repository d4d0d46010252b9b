#pragma once
// Flies its node around a circle: centre, radius, the normal of the circle's
// plane and an angular speed in radians per millisecond.

#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CSceneNodeAnimatorFlyCircle : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFlyCircle(u32 startTimeMs, const core::vector3df& centre, f32 radius, f32 speed,
                                const core::vector3df& direction);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_FLY_CIRCLE; }

    // Reading restarts the circle at time 0; a zero direction becomes the Y
    // axis.
    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    // Normalises the direction and spans the circle's plane with U and V.
    void computeAxes();

    core::vector3df Centre;
    core::vector3df Direction;
    core::vector3df U;
    core::vector3df V;
    f32 Radius;
    f32 Speed;
    u32 StartTime;
};

} // namespace ulx::scene
