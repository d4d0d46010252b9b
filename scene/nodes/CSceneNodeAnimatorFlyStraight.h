#pragma once
// Flies its node from a start point to an end point in a given time, once
// or over and over.

#include "foundation/core/vector3d.h"
#include "scene/ISceneNodeAnimator.h"

namespace ulx::scene {

class CSceneNodeAnimatorFlyStraight : public ISceneNodeAnimator
{
public:
    CSceneNodeAnimatorFlyStraight(const core::vector3df& start, const core::vector3df& end, u32 timeForWayMs,
                                  bool loop, u32 startTimeMs);

    void animateNode(ISceneNode* node, u32 timeMs) override;
    ISceneNodeAnimator* clone(ISceneNode* node, ISceneManager* sceneManager, void* reserved) override;
    s32 typeId() const override { return ESNAT_FLY_STRAIGHT; }

    void writeAttributes(io::IAttributes* out, io::SAttributeReadWriteOptions* options = nullptr) const override;
    void readAttributes(io::IAttributes* in, io::SAttributeReadWriteOptions* options = nullptr) override;

private:
    // The way's direction, length and speed from start, end and time.
    void recalculate();

    core::vector3df Start;
    core::vector3df End;
    core::vector3df Vector;
    f32 WayLength = 0;
    // Way length per millisecond.
    f32 TimeFactor = 0;
    u32 StartTime;
    u32 TimeForWay;
    bool Loop;
};

} // namespace ulx::scene
